// The GUI manager as the engine's GUI port (start-up, the frame's input pass and drawing, the
// cursor window and the info text). The program's entry installs it with ports::SetGuiPort.
#pragma once

class GuiPort;

GuiPort& GuiSubsystem();
