/*
 * Checks a finished file against a checksum and serves the problem-report commands.
 * verify_checksum finds the file through the manager, while the report handlers use the host's
 * report service: its recorder reads or removes the crash record, and the service builds or sends
 * the report. Failures of the checksum and of sending go out through reply_error.
 */
#include "commands/report_commands.h"

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "commands/report_preview.h"
#include "diagnostics/problem_reports.h"
#include "system/checksum.h"

namespace velmora {
namespace {

void reply_error(ReplyChannel& reply, std::string message) {
  write_command_error(reply, command_error(CommandErrorCode::error, std::move(message)));
}

}  // namespace

void verify_checksum(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::uint64_t id = 0;
  std::string expected;
  if (!manager || !args.arg("id", id) || !args.arg("expected", expected)) return;
  const std::optional<DownloadInfo> info = manager->get_download_info(id);
  // An unknown id and a download without a file both give an empty path, which goes on to the
  // checksum function and is not answered here.
  const std::filesystem::path file = info && info->file ? *info->file : std::string();
  // This function shares its name with the command handler; the path and text arguments select it.
  auto result = velmora::verify_checksum(file, expected);
  if (!result) return reply_error(call.reply, result.error());
  json::Writer w;
  write_checksum_result(w, *result);
  call.reply.resolve(w.take());
}

void report_pending(CommandHost& host, CommandCall& call) {
  const std::optional<Crash> crash = host.problem_reports().recorder().read();
  // Without a crash record the reply is the JSON text null, which the page can tell from a record.
  call.reply.resolve(crash ? write_crash_json(*crash) : "null");
}

void report_preview(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string kind, message, email;
  if (!manager || !args.arg("kind", kind) || !args.arg("message", message) ||
      !args.arg("email", email)) {
    return;
  }
  call.reply.resolve(reply_report_preview(
      build_report_preview(host.problem_reports(), *manager, kind, message, email)));
}

void report_send(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string kind, message, email;
  std::optional<Report> preview;
  if (!manager || !args.arg("kind", kind) || !args.arg("message", message) ||
      !args.arg("email", email) || !args.arg("preview", preview)) {
    return;
  }
  // Copies the language into a string of its own, because the settings snapshot it is worked out
  // from lasts only for this statement.
  const std::string lang(report_language(manager->snapshot_settings().language));
  // The three words are moved into the report, so they must not be used after this call; `sent`
  // carries either the reference or the error text.
  auto sent = host.problem_reports().send(
      manager->get_http_client(), {std::move(kind), std::move(message), std::move(email), lang},
      preview);
  if (!sent) return reply_error(call.reply, sent.error());
  call.reply.resolve(reply_json(*sent));
}

void report_dismiss(CommandHost& host, CommandCall& call) {
  host.problem_reports().recorder().remove();
  call.reply.resolve("null");
}

}  // namespace velmora
