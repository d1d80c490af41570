// A watch on standard input, so that a continuous read's key check between
// passes looks at memory and not at the kernel: a thread waits in poll(2)
// and raises a flag when a byte may wait.  The thread never reads a byte,
// and blocks every signal, so that the handlers run where they always did.
// Without the thread (none could be made) every check asks the kernel.
#pragma once

namespace linux_layer {

// Starts the watch, once; safe to call again.  Call it only once the log's
// writer has been forked: the thread is then never copied into a child.
void start_key_watch();

// False only while the watch runs and has seen no byte since the kernel last
// said none waits: then none waits but one that came a moment ago.  True
// means: ask the kernel.
bool input_may_wait();

// The kernel has just said no byte waits: the watch waits for one again.
void watch_input_again();

// The next check asks the kernel, whatever the watch has seen (a key that
// already waits at the start of a read stops it before its first pass).
void ask_kernel_next();

} // namespace linux_layer
