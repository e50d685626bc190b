#pragma once
// An in-process stand-in for `certutil -hashfile <file> <algorithm>`: it computes the digest
// with OpenSSL and answers as that tool does, so the code that reads the tool's answer is the
// same whichever produced it. On success the exit code is 0 and standard output holds three
// CR LF lines: "<ALGORITHM> hash of <file>:", the digest in lower-case hexadecimal and
// "CertUtil: -hashfile command completed successfully." (control characters of the echoed path
// read "?", so the answer keeps its lines); on failure the exit code is not 0 and
// standard output holds "CertUtil: -hashfile command FAILED: " and the reason. Reads the file
// in blocks; blocking; any thread.

#include <filesystem>
#include <string_view>

#include "core/process.h"

namespace velmora {

// `algorithm` is one of MD5, SHA1, SHA256, SHA384, SHA512 (upper case, as the tool takes it).
ProcessResult certutil_hashfile(const std::filesystem::path& file, std::string_view algorithm);

}  // namespace velmora
