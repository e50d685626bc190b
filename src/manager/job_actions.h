#pragma once
// Pause, resume and cancel of one download, and the stop of every job.
//
// A running job is stopped in one way only: the caller writes why into the
// entry's stop intent and then kills the entry's JobControl; the job runner
// alone decides the end state when the engine returns (pause -> paused,
// cancel -> cancelled with its files deleted, requeue -> queued, none ->
// paused). A download that is not running changes state here directly and
// goes through the commit step.
//
// Every operation takes `downloads` for its whole change, so it never races
// the pump or the runner halfway; a JobControl is killed with `downloads`
// held (the kill only signals). Any thread; none waits for a job to end,
// except shut_down_jobs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "manager/manager.h"

namespace velmora {

// Under `downloads`, for a running download: writes why it stops, then kills
// its control.
void stop_running_job(DownloadEntry& entry, StopIntent intent);

// Active: stop intent pause and kill (the runner makes it paused). Queued:
// paused now. Anything else, or an unknown id: nothing. No pump follows.
void pause_job(Manager& manager, std::uint64_t id);

// Paused or error: queued again with the error cleared (the warning stays);
// a `file` job takes the connection count of the current settings. Then the
// queue is pumped. Anything else, or an unknown id: nothing.
void resume_job(const std::shared_ptr<Manager>& manager, std::uint64_t id);

// Active: stop intent cancel and kill (the runner deletes the files and makes
// it cancelled). Queued, paused or error: cancelled now, without speed and
// segments, and its files and link password go in a task of their own. Done,
// cancelled or unknown: nothing.
void cancel_job(const std::shared_ptr<Manager>& manager, std::uint64_t id);

// pause_job for every queued or active download, resume_job for every paused
// one: the tray's pause all and resume all. The ids are taken under
// `downloads` first and the downloads changed one by one after it.
void pause_all_jobs(Manager& manager);
void resume_all_jobs(const std::shared_ptr<Manager>& manager);

// Kills every running job without a stop intent (they end paused); waits
// for none of them.
void stop_all_jobs(Manager& manager);

// For the exit: the pump starts nothing more, every running job is killed
// (ending paused, so that the next start finds them as the user left them)
// and the Manager's tasks are waited for. False when `timeout` passed first.
bool shut_down_jobs(Manager& manager, std::chrono::nanoseconds timeout);

}  // namespace velmora
