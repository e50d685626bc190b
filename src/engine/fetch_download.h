#pragma once
// fetch_download: one run of a plain-file download, from the job's stored state to success
// (every byte is in the part file), stopped (the job was cancelled) or failure with one
// sentence for the user.
//
// A run of a plan: keep or make the segment plan, open the part file, start the progress
// ticker and then the workers (as many as the connection limit), wait for every worker, stop
// the ticker, copy the state back into the job, make the final report and decide, in this
// order: cancelled -> stopped; a recorded error -> failure; a restart request -> a fresh plan
// (at most three times in one call; a changed copy takes the server's new size and validator
// and marks the download as restarted, ignored ranges turn ranges off); an incomplete plan ->
// failure; else the part file gets its final length -> success.
//
// Blocks its calling thread until the call ends; the part file is closed before it returns.
// The job is changed in place (segments, total, validator, ranges) and is what the caller
// stores, so the next call resumes from it. Several calls for different jobs may run at once.

#include "engine/engine_timings.h"
#include "engine/fetch_job.h"
#include "engine/http_engine.h"

namespace velmora {

inline constexpr int max_restarts = 3;

FetchOutcome fetch_download(FetchJob& job, const FetchContext& context,
                            const EngineTimings& timings = {});

}  // namespace velmora
