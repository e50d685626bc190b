#pragma once
// The process's own argument memory, which every user of the machine may read
// (/proc/<pid>/cmdline). A link given on the command line may carry a password in its
// user-info; the program keeps a copy of its arguments and then removes such passwords from
// the memory the kernel shows, in place. Call once from main, before any other thread starts.

namespace velmora {

// Rewrites each argument of `argv` that is a link with a password as the link without it
// ("https://ann:secret@host/f" → "https://ann@host/f"), the bytes it no longer needs zeroed.
void hide_link_passwords(int argc, char** argv) noexcept;

}  // namespace velmora
