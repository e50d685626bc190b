// A stored job (the store's `job` column, and what an import brings back): a job that reads must
// write out and read back equal, and the store's streamed read must accept exactly what the tree
// read accepts, to the same job.
#include "fuzz/fuzz_input.h"
#include "manager/job.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  auto job = velmora::read_job(text);
  auto streamed = velmora::json::read_streamed<velmora::Job>(
      text, [](velmora::json::Cursor& c, velmora::Job& out) { return read(c, out); });
  require(streamed.has_value() == job.has_value(),
          "the streamed read accepts what the tree read does");
  if (!job) return 0;
  require(*streamed == *job, "the streamed read gives the same job");
  auto written = velmora::write_job(*job);
  require(written.has_value(), "a job read from JSON writes out");
  auto again = velmora::read_job(*written);
  require(again && *again == *job, "a written job reads back equal");
  return 0;
}
