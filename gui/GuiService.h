// Makes the GUI manager the engine's GUI service (start-up, the frame's input pass and drawing,
// the cursor window and the info text).
#pragma once

void InstallGui();
void UninstallGui();
