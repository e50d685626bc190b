#include "engine/segment_worker.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/unicode.h"
#include "engine/remote_file_probe.h"
#include "engine/segment_plan.h"
#include "net/header_text.h"
#include "net/net_error.h"
#include "net/status_text.h"

namespace velmora {
namespace {

using Kind = AttemptOutcome::Kind;

constexpr std::uint32_t max_failures = 9;
constexpr std::uint64_t default_back_off = 2;
constexpr std::uint64_t max_back_off = 60;

constexpr std::string_view wrong_part = "The server sent the wrong part of the file.";
constexpr std::string_view range_refused = "The server refused the requested range.";
constexpr std::string_view write_failed = "Can't write the file: ";

AttemptOutcome outcome(Kind kind) {
  return {kind, 0, {}};
}

AttemptOutcome retry(std::string text) {
  return {Kind::retry, 0, std::move(text)};
}

AttemptOutcome fail(std::string text) {
  return {Kind::fail, 0, std::move(text)};
}

AttemptOutcome back_off(std::uint64_t seconds) {
  return {Kind::back_off, seconds, {}};
}

// One attempt at one segment, as it stood when the attempt began.
struct Attempt {
  std::size_t index = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;  // start + done
  bool any_done = false;     // bytes of this plan were on disk
  bool ranged = false;       // a Range header was sent
};

class SegmentWorker {
 public:
  SegmentWorker(const HttpClient& client, const SegmentSource& source, const PartFile& file,
                TransferState& state, JobControl& control, const EngineTimings& timings)
      : client_(client),
        source_(source),
        file_(file),
        state_(state),
        control_(control),
        timings_(timings) {}

  void run() {
    while (auto attempt = claim()) {
      if (!settle(*attempt, fetch(*attempt))) return;
    }
  }

 private:
  // Takes the first idle segment that still misses bytes, else splits off work, and begins an
  // attempt at it; none when the worker should end.
  std::optional<Attempt> claim() {
    std::lock_guard lock(state_.mutex);
    if (control_.cancelled() || state_.restart || state_.error) return std::nullopt;
    if (state_.busy_count() >= state_.limit) return std::nullopt;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < state_.segments.size(); ++i) {
      if (!state_.busy[i] && !state_.segments[i].complete()) {
        index = i;
        break;
      }
    }
    if (!index && state_.ranges && state_.total) {
      index = split_largest_segment(state_.segments, state_.busy);
      if (index) {
        state_.busy.push_back(false);
        state_.retries.push_back(0);
      }
    }
    if (!index) return std::nullopt;
    state_.busy[*index] = true;
    return begin(*index);
  }

  Attempt begin(std::size_t index) {
    Segment& segment = state_.segments[index];
    // Without a Range header the body starts at the first byte again.
    if (!state_.ranges) segment.done = 0;
    return {.index = index,
            .start = segment.start,
            .end = segment.end,
            .offset = segment.start + segment.done,
            .any_done = state_.downloaded() != 0,
            .ranged = state_.ranges};
  }

  HeaderList request_headers(const Attempt& attempt) const {
    HeaderList headers = source_.headers;
    if (!attempt.ranged) return headers;
    std::string range = fmt::format("bytes={}-", attempt.offset);
    if (attempt.end != Segment::open_end) range += std::to_string(attempt.end);
    headers.add("Range", std::move(range));
    if (source_.validator) headers.add("If-Range", std::string(validator_text(*source_.validator)));
    return headers;
  }

  AttemptOutcome network_failure(const NetError& error) const {
    if (error.kind == NetErrorKind::cancelled || control_.cancelled()) return outcome(Kind::stop);
    return retry(describe_network_error(error));
  }

  AttemptOutcome fetch(const Attempt& attempt) {
    auto url = request_url(source_.url);
    if (!url) return network_failure(url.error());
    HttpRequest request{.url = std::move(*url),
                        .headers = request_headers(attempt),
                        .cancelled = [this] { return control_.cancelled(); }};
    auto response = client_.send(request);
    if (!response) return network_failure(response.error());
    return judge(attempt, *response);
  }

  AttemptOutcome judge(const Attempt& attempt, HttpResponse& response) {
    const std::uint16_t status = response.status();
    if (status == 200) {
      return attempt.ranged ? request_restart(attempt, response) : read_body(attempt, response);
    }
    if (status == 206) {
      if (auto changed = changed_size(response)) return *changed;
      if (!content_range_starts_at(response.headers(), attempt.offset)) {
        return retry(std::string(wrong_part));
      }
      return read_body(attempt, response);
    }
    if (status == 416) return retry(std::string(range_refused));
    if (status == 429 || status == 503) return back_off(retry_after_seconds(response.headers()));
    if (status == 403) {
      std::lock_guard lock(state_.mutex);
      if (state_.busy_count() >= 2) return back_off(default_back_off);
      return fail(status_text(status));
    }
    if (status >= 500 && status <= 599) return retry(status_text(status));
    return fail(status_text(status));
  }

  // A whole body for a ranged request: the plan has to start over; the body is not read.
  AttemptOutcome request_restart(const Attempt& attempt, const HttpResponse& response) {
    std::lock_guard lock(state_.mutex);
    const auto total = response.content_length();
    if (source_.validator && attempt.any_done) {
      record_restart({RestartRequest::Changed{total, read_response_validator(response.headers())}});
    } else {
      record_restart({RestartRequest::RangeIgnored{total}});
    }
    return outcome(Kind::stop);
  }

  // A range of a copy whose size is not the plan's belongs to another file: the server's copy
  // changed, even when no validator says so. Its bytes would mix two files.
  std::optional<AttemptOutcome> changed_size(const HttpResponse& response) {
    const auto total = parse_content_range_total(response.headers());
    std::lock_guard lock(state_.mutex);
    if (!total || !state_.total || *total == *state_.total) return std::nullopt;
    record_restart({RestartRequest::Changed{total, read_response_validator(response.headers())}});
    return outcome(Kind::stop);
  }

  // Only the first request counts. Expects the state's lock held.
  void record_restart(RestartRequest request) {
    if (!state_.restart) state_.restart = std::move(request);
  }

  AttemptOutcome read_body(const Attempt& attempt, HttpResponse& response) {
    while (true) {
      auto more = response.read_chunk(chunk_);
      if (!more) return network_failure(more.error());
      if (!*more) return end_of_body(attempt);
      if (auto decided = take_chunk(attempt)) return *decided;
    }
  }

  // Writes what of the chunk belongs to the segment and records it; an outcome when the
  // attempt ends here.
  std::optional<AttemptOutcome> take_chunk(const Attempt& attempt) {
    std::uint64_t n = 0;
    std::uint64_t position = 0;
    {
      std::lock_guard lock(state_.mutex);
      if (state_.restart || state_.error || attempt.index >= state_.segments.size()) {
        return outcome(Kind::stop);
      }
      // A split may have moved the end since the attempt began.
      const Segment& segment = state_.segments[attempt.index];
      n = segment.is_open() ? chunk_.size()
                            : std::min<std::uint64_t>(chunk_.size(), segment.remaining());
      position = segment.start + segment.done;
    }
    if (n > 0) {
      auto written = file_.write_at(position, std::string_view(chunk_).substr(0, n));
      if (!written) return fail(std::string(write_failed) + written.error());
    }
    const bool go_on = n == 0 || control_.charge(n);
    std::lock_guard lock(state_.mutex);
    if (attempt.index >= state_.segments.size()) return outcome(Kind::stop);
    Segment& segment = state_.segments[attempt.index];
    segment.done += n;
    if (!segment.is_open()) segment.done = std::min(segment.done, segment.length());
    // Written bytes are recorded before a cancel ends the attempt.
    if (!go_on || control_.cancelled()) return outcome(Kind::stop);
    if (n < chunk_.size() || segment.complete()) return outcome(Kind::finished);
    return std::nullopt;
  }

  AttemptOutcome end_of_body(const Attempt& attempt) {
    std::lock_guard lock(state_.mutex);
    if (attempt.index >= state_.segments.size()) return outcome(Kind::stop);
    Segment& segment = state_.segments[attempt.index];
    if (!segment.is_open()) {
      return segment.complete() ? outcome(Kind::finished)
                                : retry(std::string(closed_early_message));
    }
    if (segment.done == 0) {
      // Nothing at all: the file is empty.
      state_.segments.clear();
      state_.busy.clear();
      state_.retries.clear();
      state_.total = 0;
    } else {
      segment.end = std::max(segment.start, segment.start + segment.done - 1);
    }
    return outcome(Kind::finished);
  }

  // Bytes that this attempt added to its segment and that the next attempt keeps (a request
  // without Range starts from the first byte again). Expects the state's lock held.
  bool kept_progress(const Attempt& attempt) const {
    if (!attempt.ranged || attempt.index >= state_.segments.size()) return false;
    const Segment& segment = state_.segments[attempt.index];
    return segment.start + segment.done > attempt.offset;
  }

  // After an attempt: whether the worker claims again.
  bool settle(const Attempt& attempt, const AttemptOutcome& result) {
    const std::size_t index = attempt.index;
    std::chrono::nanoseconds sleep{};
    {
      std::lock_guard lock(state_.mutex);
      const bool exists = index < state_.segments.size();
      if (exists) state_.busy[index] = false;
      switch (result.kind) {
        case Kind::finished:
          if (exists) state_.retries[index] = 0;
          return true;
        case Kind::stop:
          return false;
        case Kind::fail:
          if (!state_.error) state_.error = result.text;
          return false;
        case Kind::back_off:
          state_.limit = std::max<std::uint32_t>(state_.limit / 2, 1);
          sleep = timings_.back_off_second * static_cast<std::int64_t>(result.seconds);
          break;
        case Kind::retry: {
          // An attempt that brought bytes before it failed was progress: the count starts
          // again, so a server that cuts every answer short still gets the whole file.
          std::uint32_t failures = 1;
          if (exists) {
            failures = kept_progress(attempt) ? 1 : state_.retries[index] + 1;
            state_.retries[index] = failures;
          }
          if (failures >= max_failures) {
            if (!state_.error) state_.error = result.text;
            return false;
          }
          sleep = retry_wait(failures, timings_);
          break;
        }
      }
    }
    return sleep <= std::chrono::nanoseconds::zero() ? !control_.cancelled()
                                                     : !control_.wait_for_cancel(sleep);
  }

  const HttpClient& client_;
  const SegmentSource& source_;
  const PartFile& file_;
  TransferState& state_;
  JobControl& control_;
  const EngineTimings& timings_;
  std::string chunk_;  // reused: the client hands its old buffer back on every read
};

}  // namespace

void download_segment(const HttpClient& client, const SegmentSource& source, const PartFile& file,
                      TransferState& state, JobControl& control, const EngineTimings& timings) {
  SegmentWorker(client, source, file, state, control, timings).run();
}

std::uint64_t retry_after_seconds(const HeaderList& headers) {
  auto value = headers.text("Retry-After");
  if (!value) return default_back_off;
  auto seconds = read_header_number(unicode::trim_white_space(*value));
  return seconds ? std::min(*seconds, max_back_off) : default_back_off;
}

bool content_range_starts_at(const HeaderList& headers, std::uint64_t offset) {
  auto value = headers.text("Content-Range");
  if (!value) return false;
  std::string_view text = *value;
  while (text.starts_with("bytes "))
    text.remove_prefix(6);
  return read_header_number(text.substr(0, text.find('-'))) == offset;
}

std::chrono::nanoseconds retry_wait(std::uint32_t failures, const EngineTimings& timings) {
  const auto doubled =
      timings.retry_unit * (std::int64_t{1} << std::min<std::uint32_t>(failures, 6));
  return std::min(doubled, timings.retry_cap);
}

}  // namespace velmora
