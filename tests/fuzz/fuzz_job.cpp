// A stored job (the store's `job` column, and what an import brings back): a job that reads must
// write out and read back equal.
#include "fuzz/fuzz_input.h"
#include "manager/job.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto job = velmora::read_job(velmora::fuzz::as_text(data, size));
  if (!job) return 0;
  auto text = velmora::write_job(*job);
  require(text.has_value(), "a job read from JSON writes out");
  auto again = velmora::read_job(*text);
  require(again && *again == *job, "a written job reads back equal");
  return 0;
}
