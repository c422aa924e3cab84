// Plain file descriptors for the writers that sit below the file layer (the trace log, the
// script error log): opening without waiting, writing whole, syncing and closing.
#pragma once

#include <cstddef>

namespace platform {

// Opens a file for writing without ever waiting in open: a FIFO with no reader fails at once
// instead of stalling the program; the descriptor blocks afterwards. append: appends to an
// existing file and never creates one; otherwise the file is created (0644) or truncated.
// noFollow: a symlink in the file's place is refused. -1 when the file cannot be opened.
int OpenForLogging(const char* path, bool append, bool noFollow = false);

// Writes all size bytes, going on after partial writes and interrupted calls. False when the
// system refuses (the bytes before that are written).
bool WriteAll(int fd, const void* data, std::size_t size);

// Makes what was written so far durable (the data, not the file's times).
void SyncData(int fd);

void CloseDescriptor(int fd);

} // namespace platform
