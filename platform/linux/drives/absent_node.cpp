/*
 * Routes the pause through a replaceable function pointer.
 */
#include "drives/absent_node.h"

#include <thread>

namespace linux_layer {

namespace {

void plain_sleep(std::chrono::milliseconds limit) { std::this_thread::sleep_for(limit); }

key_or_time_wait absent_node_wait = plain_sleep;

} // namespace

// Null restores the plain sleep, so the pointer called below is never null.
void wait_on_absent_nodes_with(key_or_time_wait wait) { absent_node_wait = wait ? wait : plain_sleep; }

void pause_on_absent_node() { absent_node_wait(absent_node_pause); }

} // namespace linux_layer
