// The command line and the exit message box.
#include "core/base/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/MessageBox.h"
#include "core/base/Time.h"
#include "platform/Ascii.h"
#include "platform/System.h"

namespace {
// An empty argument vector for when there is no block: commandArgv[0] is null.
char* emptyArgv[1] = {nullptr};
} // namespace

int commandArgc = 0;
char** commandArgv = emptyArgv;
char exitMessage[kExitMessageSize] = {};

namespace {

void FreeBlock()
{
    if (commandArgv != emptyArgv) std::free(commandArgv);
    commandArgv = emptyArgv;
    commandArgc = 0;
}

// Builds the block from count NUL-terminated texts laid one after the other in texts
// (total bytes including the NULs).
void BuildBlock(int count, const char* texts, std::size_t bytes)
{
    FreeBlock();
    if (count <= 0) return;
    std::size_t pointerBytes = sizeof(char*) * (static_cast<std::size_t>(count) + 1);
    void* block = std::malloc(pointerBytes + bytes);
    if (!block) return; // no memory: no arguments, no error
    char** pointers = static_cast<char**>(block);
    char* text = static_cast<char*>(block) + pointerBytes;
    std::memcpy(text, texts, bytes);
    for (int i = 0; i < count; ++i) {
        pointers[i] = text;
        text += std::strlen(text) + 1;
    }
    pointers[count] = nullptr;
    commandArgv = pointers;
    commandArgc = count;
}

inline bool IsSeparator(char c) { return static_cast<unsigned char>(c) < '!'; }

// Static construction right after the trace log (priority 101) and destruction right before
// it: the block lives for the whole program, and the exit box is the very last thing shown.
struct CommandLineLifetime {
    CommandLineLifetime() { ParseCommandLine(); }
    ~CommandLineLifetime()
    {
        FreeBlock();
        exitMessage[kExitMessageSize - 1] = '\0';
        if (exitMessage[0] != '\0')
            ShowMessageBox(nullptr, exitMessage, "Message", platform::kMbTaskModal | platform::kMbIconInformation);
    }
};
[[gnu::init_priority(102)]] CommandLineLifetime commandLineLifetime;

} // namespace

void SplitCommandLine(const char* text, char** pointers, int* count, char* buffer, std::size_t* bytes)
{
    int n = 0;
    std::size_t used = 0;
    const bool fill = pointers != nullptr && buffer != nullptr;
    const char* p = text ? text : "";
    for (;;) {
        while (*p != '\0' && IsSeparator(*p)) ++p;
        if (*p == '\0') break;
        if (fill) pointers[n] = buffer + used;
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"') {
                char c = *p++;
                if (c == '\\' && *p == '"') c = *p++;
                if (fill) buffer[used] = c;
                ++used;
            }
            if (*p == '"') ++p; // the closing quote ends the argument
        } else {
            while (*p != '\0' && !IsSeparator(*p)) {
                if (fill) buffer[used] = *p;
                ++used;
                ++p;
            }
        }
        if (fill) buffer[used] = '\0';
        ++used;
        ++n;
    }
    if (count) *count = n;
    if (bytes) *bytes = used;
}

void ParseCommandLine()
{
    FreeBlock();
    std::string data = platform::ProgramArguments();
    if (!data.empty() && data.back() != '\0') data.push_back('\0');
    int count = 0;
    for (char c : data)
        if (c == '\0') ++count;
    BuildBlock(count, data.data(), data.size());
    GetTime(); // starts the clock
}

void SetCommandLine(int argc, const char* const* argv)
{
    std::string data;
    int count = 0;
    for (int i = 0; i < argc && argv && argv[i]; ++i, ++count) {
        data.append(argv[i]);
        data.push_back('\0');
    }
    BuildBlock(count, data.data(), data.size());
}

void SetCommandLineText(const char* text)
{
    int count = 0;
    std::size_t bytes = 0;
    SplitCommandLine(text, nullptr, &count, nullptr, &bytes);
    std::string buffer(bytes, '\0');
    std::vector<char*> pointers(static_cast<std::size_t>(count) + 1);
    SplitCommandLine(text, pointers.data(), &count, buffer.data(), &bytes);
    BuildBlock(count, buffer.data(), bytes);
}

int FindOption(const char* name)
{
    if (!name) return 0;
    for (int i = 1; i < commandArgc; ++i)
        if (platform::EqualNoCase(commandArgv[i], name)) return i;
    return 0;
}

const char* CommandArg(int index)
{
    if (index < 0 || index >= commandArgc) return nullptr;
    return commandArgv[index];
}
