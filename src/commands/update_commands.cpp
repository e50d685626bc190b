/*
 * Answers the window's requests about updating the program and about its change notes. Checking
 * and installing go to the update service and translate its outcome into JSON, null or a command
 * error. Skipping a version changes one field in a snapshot of the settings and applies the whole
 * snapshot. The change notes are fetched by building an address, sending a request with the
 * Manager's HTTP client and passing on one array of the answer, with an empty array standing in
 * when the service fails.
 */
#include "commands/update_commands.h"

#include <fmt/format.h>

#include "commands/app_update.h"
#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "commands/manager_state.h"
#include "commands/settings_reply.h"
#include "core/json/parser.h"
#include "core/url.h"
#include "diagnostics/report.h"
#include "manager/settings_apply.h"
#include "net/response_body.h"

namespace velmora {
namespace {

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank is "+".
std::string form_encode(std::string_view text) {
  std::string out;
  // The bytes are taken as unsigned so that those above 0x7F format as two hexadecimal digits: the
  // UTF-8 letter "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '*' || c == '-' || c == '.' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// The answer's `entries` array written out again, or "[]" for anything else.
std::string changelog_entries(const HttpClient& client, const std::string& address,
                              std::chrono::milliseconds timeout) {
  // Each step that can fail ends in the same "[]", so the caller can resolve the result without
  // checking it.
  auto url = request_url(address);
  if (!url) return "[]";
  auto response = client.send({.url = std::move(*url), .timeout = timeout});
  if (!response || response->status() < 200 || response->status() > 299) return "[]";
  auto body = read_response_body(*response);
  if (!body) return "[]";
  auto answer = json::parse(*body);
  // `entries` points into `answer`, which therefore has to live until the array is written out.
  const json::Value* entries = answer ? answer->find("entries") : nullptr;
  if (entries == nullptr || !entries->is_array()) return "[]";
  json::Writer w;
  w.value(*entries);
  return w.take();
}

void reply_error(ReplyChannel& reply, std::string message) {
  write_command_error(reply, command_error(CommandErrorCode::error, std::move(message)));
}

}  // namespace

std::expected<std::string, std::string> changelog_address(std::string_view base,
                                                          std::string_view lang,
                                                          std::string_view after) {
  while (base.ends_with('/'))
    base.remove_suffix(1);
  auto url = Url::parse(std::string(base) + "/changelog");
  if (!url) return std::unexpected(url.error());
  // The query is added after parsing, with both values encoded, so an "&" or "=" inside a value
  // can't start another parameter.
  return fmt::format("{}?lang={}&after={}", url->text(), form_encode(lang), form_encode(after));
}

void app_update_check(CommandHost& host, CommandCall& call) {
  auto offered = check_app_update(host.app_updates(), host.identity().version);
  if (!offered) return write_command_error(call.reply, offered.error());
  // The outer result tells failure from success and the inner optional tells an offer from none,
  // hence the double dereference.
  call.reply.resolve(*offered ? write_app_update_info(**offered) : "null");
}

void app_update_install(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  if (!manager) return;
  auto outcome = install_app_update(host.app_updates(), *manager, host.events());
  if (!outcome) return write_command_error(call.reply, outcome.error());
  // A restart that comes back (only a test's does) leaves the page waiting, as the real one would.
  if (*outcome == AppInstallOutcome::nothing_offered) call.reply.resolve("null");
}

void app_update_skip(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  auto manager = args.state<Manager>();
  std::string version;
  // A missing Manager or a bad `version` ends the command before the settings are touched.
  if (!manager || !args.arg("version", version)) return;
  // Starting from the current snapshot keeps the other settings as they are, since the whole
  // object is applied.
  Settings settings = manager->snapshot_settings();
  settings.skip_version = std::move(version);
  write_settings_reply(call.reply, apply_settings(manager, std::move(settings)));
}

void app_changelog(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  const AppUpdateService& service = host.app_updates();
  auto manager = args.state<Manager>();
  std::optional<std::string> after;
  if (!manager || !args.arg("after", after)) return;
  const std::string_view lang = report_language(manager->snapshot_settings().language);
  // Without `after` the notes start from the running version.
  auto address = changelog_address(service.changelog_base(), lang,
                                   after.value_or(std::string(host.identity().version)));
  if (!address) return reply_error(call.reply, address.error());
  call.reply.resolve(
      changelog_entries(manager->get_http_client(), *address, service.changelog_timeout()));
}

}  // namespace velmora
