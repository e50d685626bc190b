// velmora_embed_assets DIST OUTPUT: turns every file of the page's build folder DIST into a C++
// source (OUTPUT) that holds each file Brotli-compressed, plus the script hashes of each HTML
// page for its content-security policy. A page may load scripts only as files of the build
// (no inline script, nothing from elsewhere); anything else fails the build with a sentence.

#include <brotli/encode.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One file of the build, held uncompressed: the same bytes are compressed for the table and hashed
// for the content-security policy.
struct PageFile {
  std::string path;  // request path, "/assets/index-x.js"
  fs::path source;
  std::string bytes;
};

std::expected<std::string, std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("{} cannot be read.", file.string()));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The iterators stop alike at the end of the file and at a read error; only the bad bit tells a
  // cut-off read from a complete one.
  if (in.bad()) return std::unexpected(fmt::format("{} cannot be read.", file.string()));
  return bytes;
}

std::expected<std::vector<PageFile>, std::string> collect(const fs::path& dist) {
  std::error_code error;
  // Passing the error code makes a missing folder answer false instead of throwing, so it gets the
  // same sentence as a folder without the page.
  if (!fs::is_regular_file(dist / "index.html", error)) {
    return std::unexpected(
        fmt::format("{} holds no index.html: the page has not been built.", dist.string()));
  }
  std::vector<PageFile> files;
  // A failed step turns the iterator into the end iterator and sets the error, so the loop simply
  // ends; the check after it keeps a partial listing from passing as the whole build.
  for (fs::recursive_directory_iterator it(dist, error), end; it != end; it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file()) continue;
    auto bytes = read_file(it->path());
    if (!bytes) return std::unexpected(bytes.error());
    // Turns a disk path into a request path: with DIST "out", the file "out/assets/a.js" becomes
    // "/assets/a.js". The generic form has forward slashes on every platform.
    files.push_back({"/" + it->path().lexically_relative(dist).generic_string(), it->path(),
                     std::move(*bytes)});
  }
  if (error) return std::unexpected(fmt::format("{}: {}.", dist.string(), error.message()));
  // Directory order varies between file systems. Sorting gives the same output for the same build,
  // and gives the generated table the order its header promises.
  std::ranges::sort(files, {}, &PageFile::path);
  return files;
}

bool is_text(std::string_view path) {
  for (std::string_view extension : {".html", ".js", ".css", ".json", ".svg", ".txt"}) {
    if (path.ends_with(extension)) return true;
  }
  return false;
}

// Compresses in one call into a buffer of Brotli's worst-case size. The size variable goes in as
// the buffer's capacity and comes back as the number of bytes written, to which the string is then
// cut.
std::expected<std::string, std::string> compress(const PageFile& file) {
  std::string out(BrotliEncoderMaxCompressedSize(file.bytes.size()), '\0');
  std::size_t size = out.size();
  const bool done = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
      is_text(file.path) ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, file.bytes.size(),
      reinterpret_cast<const std::uint8_t*>(file.bytes.data()), &size,
      reinterpret_cast<std::uint8_t*>(out.data()));
  if (!done) return std::unexpected(fmt::format("{} could not be compressed.", file.path));
  out.resize(size);
  return out;
}

std::string csp_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // A SHA-256 digest has 32 bytes: (32 + 2) / 3 = 11 groups of 4 characters make 44, plus one byte
  // for the NUL that EVP_EncodeBlock appends. It returns 44, so the resize below drops that NUL.
  std::string base64(4 * ((sizeof digest + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, sizeof digest);
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

// Works byte by byte and keeps the length, so an offset found in the result is also valid in the
// original text; page_script_hashes depends on this.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The request path of the script a page's <script src> names, resolved against the page.
std::expected<std::string, std::string> script_path(const PageFile& page, std::string_view src) {
  // Two leading slashes name another host, and a colon marks a scheme such as "data:". The colon
  // test covers the whole text, so a build file with a colon in its name is refused too.
  if (src.starts_with("//") || src.find(':') != std::string_view::npos) {
    return std::unexpected(fmt::format(
        "{} loads the script {} from elsewhere; it may load only its own files.", page.path, src));
  }
  // A relative src is joined to the page's folder and then normalized: "./assets/a.js" in
  // "/index.html" gives "/assets/a.js", and "../a.js" in "/sub/page.html" gives "/a.js". The
  // result must have the exact form collect() gives its paths, or the lookup finds nothing.
  const fs::path base = fs::path(page.path).parent_path();
  return (src.starts_with('/') ? fs::path(src) : base / src).lexically_normal().generic_string();
}

// Finds each script tag in a lower-cased copy, so "<SCRIPT" counts too, but cuts the tag from the
// original bytes, because file names keep their case. Hashes come in the order of the tags, and a
// script loaded twice is listed twice. The first tag that breaks a rule ends the search with an
// error.
std::expected<std::vector<std::string>, std::string> page_script_hashes(
    const PageFile& page, const std::vector<PageFile>& files) {
  // The three groups are the double-quoted, single-quoted and bare forms of the value. The white
  // space required before "src" keeps an attribute such as data-src from matching.
  static const std::regex src_attribute(R"re(\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
                                        std::regex::icase);
  const std::string text = lower(page.bytes);
  std::vector<std::string> hashes;
  for (std::size_t at = text.find("<script"); at != std::string::npos;
       at = text.find("<script", at + 1)) {
    const std::size_t tag_end = page.bytes.find('>', at);
    if (tag_end == std::string::npos) {
      return std::unexpected(fmt::format("{} has a script tag that never closes.", page.path));
    }
    const std::string tag = page.bytes.substr(at, tag_end - at);
    std::smatch match;
    // A tag without src would need a hash of its own text, which is never made here, so it stops
    // the build.
    if (!std::regex_search(tag, match, src_attribute)) {
      return std::unexpected(fmt::format(
          "{} has an inline script; the page's policy admits only its own script files.",
          page.path));
    }
    // Just one of the three groups takes part in a match; the other two are unmatched.
    const std::string src = match[1].matched ? match[1] : match[2].matched ? match[2] : match[3];
    auto path = script_path(page, src);
    if (!path) return std::unexpected(path.error());
    // The comparison is exact, letter case included. The script's bytes must be at hand to hash
    // them, so a name outside the build can't be let through.
    const auto script = std::ranges::find(files, *path, &PageFile::path);
    if (script == files.end()) {
      return std::unexpected(
          fmt::format("{} loads {}, which is not a file of the build.", page.path, src));
    }
    hashes.push_back(csp_hash(script->bytes));
  }
  return hashes;
}

// A C++ string literal of `text`; octal escapes, which cannot run into the next character.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f || c == '?') {
      // Always three octal digits, the most such an escape can take: a newline followed by "1"
      // becomes \0121 and still reads as two characters. Escaping "?" as \077 keeps two of them
      // from forming a trigraph.
      out += fmt::format("\\{:03o}", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Writes the bytes as decimal numbers, 20 to a line. The data comes from compress(), and Brotli
// gives at least one byte even for an empty file, so the array never has zero length.
std::string byte_array(std::string_view name, std::string_view bytes) {
  std::string out = fmt::format("constexpr unsigned char {}[] = {{", name);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += i % 20 == 0 ? "\n" : "";
    out += fmt::format("{},", static_cast<unsigned char>(bytes[i]));
  }
  return out + "\n};\n";
}

// Builds three texts side by side: the arrays, the file table and the page table. The index of a
// file ties its row to its arrays, so file 3 uses file_3 and, if it is a page with scripts,
// hashes_3. Rows follow the order of the input. Any file that fails ends the run without output.
std::expected<std::string, std::string> generate(const std::vector<PageFile>& files) {
  std::string files_table;
  std::string pages_table;
  std::string body;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PageFile& file = files[i];
    auto brotli = compress(file);
    if (!brotli) return std::unexpected(brotli.error());
    body += byte_array(fmt::format("file_{}", i), *brotli);
    // The row holds two sizes: sizeof gives the compressed length, and the last number is the
    // original length, which the decoder needs to size its buffer.
    files_table += fmt::format("    {{{}, file_{}, sizeof file_{}, {}}},\n", literal(file.path), i,
                               i, file.bytes.size());
    if (!file.path.ends_with(".html")) continue;
    auto hashes = page_script_hashes(file, files);
    if (!hashes) return std::unexpected(hashes.error());
    // A page without scripts still gets a row, with an empty span; an array of no elements would
    // not compile.
    if (hashes->empty()) {
      pages_table += fmt::format("    {{{}, {{}}}},\n", literal(file.path));
      continue;
    }
    std::string list;
    for (const std::string& hash : *hashes)
      list += literal(hash) + ", ";
    body += fmt::format("constexpr std::string_view hashes_{}[] = {{{}}};\n", i, list);
    pages_table += fmt::format("    {{{}, hashes_{}}},\n", literal(file.path), i);
  }
  // Doubled braces are fmt's escape for a single one. The generated source includes the table
  // header because its extern declarations give the two const spans external linkage; without them
  // they would be private to that source and the program would not link.
  return fmt::format(
      "// Generated by velmora_embed_assets from the page's build; edits are overwritten.\n"
      "#include \"shell/assets/embedded_asset_table.h\"\n\n"
      "namespace velmora::embedded {{\n"
      "namespace {{\n\n{}\n"
      "constexpr File file_table[] = {{\n{}}};\n"
      "constexpr PageScripts page_table[] = {{\n{}}};\n\n"
      "}}  // namespace\n\n"
      "constinit const std::span<const File> files = file_table;\n"
      "constinit const std::span<const PageScripts> page_scripts = page_table;\n\n"
      "}}  // namespace velmora::embedded\n",
      body, files_table, pages_table);
}

// Written beside the target and renamed, so a failed run leaves no half file for the build.
std::expected<void, std::string> write_file(const fs::path& file, std::string_view text) {
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and replaces the target in one step.
  const fs::path temporary = file.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open or write leaves the stream in a failed state, so this one check covers
    // opening, writing and flushing. The block then closes the file before it is renamed.
    if (!out.flush()) return std::unexpected(fmt::format("{} cannot be written.", file.string()));
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) return std::unexpected(fmt::format("{}: {}.", file.string(), error.message()));
  return {};
}

// The output is touched only after all files have been read, compressed and checked, so an error
// up to there leaves an earlier output as it was.
std::expected<void, std::string> run(const fs::path& dist, const fs::path& output) {
  auto files = collect(dist);
  if (!files) return std::unexpected(files.error());
  auto source = generate(*files);
  if (!source) return std::unexpected(source.error());
  return write_file(output, *source);
}

}  // namespace

// Exit code 2 means wrong arguments, 1 a failed run with its sentence on stderr, and 0 a written
// output.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: velmora_embed_assets DIST OUTPUT.cpp\n", stderr);
    return 2;
  }
  if (auto done = run(argv[1], argv[2]); !done) {
    fmt::print(stderr, "velmora_embed_assets: {}\n", done.error());
    return 1;
  }
  return 0;
}
