// A picture of the screen for a saved game or a script: one frame is rendered without being
// presented and the back buffer, scaled, is written as an uncompressed TGA.
//
// With the saving flag the frame is drawn as for a save picture: the GUI draws only the windows
// marked to be drawn while saving, and the active location is drawn even when its rendering is
// switched off. The GUI's render switch is on for that frame and restored after it.
//
// Without a render device, or when the back buffer cannot be locked, nothing is written (an old
// file stays as it was).
#pragma once

class Stream;

// Renders a frame and writes it to the stream as a TGA of width x height (0 for either: the
// screen's). False when there is no picture or the stream failed.
bool WriteScreenThumbnail(Stream& out, int width, int height, bool saving);

// The same into a file (a data path inside the game or save directory), replaced whole.
bool SaveScreenThumbnail(const char* file, int width, int height, bool saving);
