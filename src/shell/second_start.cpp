/*
 * Both functions answer at once, using neither argument: a default HandOff, whose kind is
 * not_listening, and false.
 */
#include "shell/second_start.h"

namespace velmora {

HandOff hand_link_to_running_instance(const LinkGiven&, TaskRuntime&) { return {}; }

bool ask_running_instance_to_show(TaskRuntime&) { return false; }

}  // namespace velmora
