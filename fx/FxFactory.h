// The effect factory: the kind of an effect comes from its file name's extension.
//
// The extension is the text after the last '.' of the name, compared whole and without regard to
// ASCII case with each known kind's name: "fxwshaftEx" never matches "fxwshaft", and a dot in a
// directory name leaves an extension that matches no kind. A name without a dot, or of no known
// kind, makes nothing and reports nothing (callers treat "no effect" as the normal answer for
// optional effects).
//
// Kinds come in through RegisterFxKind: the engine's own kinds register from the built-in table
// (FxFactory.cpp) before the first lookup; anything else (a tool, a test) registers its kind the
// same way and may take it out again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class Fx;

using FxMaker = std::unique_ptr<Fx> (*)();

// Adds a kind for an extension, or replaces the maker of a kind already known.
void RegisterFxKind(std::string_view extension, FxMaker make);
// Takes a kind out again; false when it was not known.
bool UnregisterFxKind(std::string_view extension);

// The extension of a file name (the text after its last '.'); false when it has no dot.
bool FxExtension(std::string_view fileName, std::string_view* extension);
// The maker of the file name's kind, or null.
FxMaker FindFxKind(std::string_view fileName);

// The factory: a default effect of the file's kind, loaded from the file (Fx::Load), in no list;
// null when the name has no known kind. A load that fails fatally throws, and the half-built
// effect is freed.
std::unique_ptr<Fx> MakeFx(const std::string& fileName);
// MakeFx for the effects that data and scripts name in play (objects' effects, the cache's
// prototypes, effect points): a file that cannot be read (missing, damaged, outside the game
// directory: a file's fault) makes nothing, null with a console line naming it, rather than
// ending the game over one effect. Every other engine exception goes on up.
std::unique_ptr<Fx> MakeFxOrNull(const std::string& fileName);
