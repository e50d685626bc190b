/*
 * Builds problem reports and sends them over HTTP. `send` drives the rest: `choose` takes the
 * preview or calls `build`, `post` delivers the JSON, and the answer's status decides between a
 * reference and a sentence for the user. The `at` of the crash record travels beside the report in
 * `Chosen`, so that after acceptance `forget_sent_crash` can tell whether the stored record is
 * still the one reported. The object's own members stay unchanged throughout; what changes is the
 * recorder's crash record and log.
 */
#include "diagnostics/problem_reports.h"

#include <fmt/format.h>

#include "core/json/parser.h"
#include "core/url.h"
#include "diagnostics/program_version.h"
#include "diagnostics/report_contents.h"
#include "net/response_body.h"

namespace velmora {
namespace {

constexpr std::string_view report_path = "/report";

std::string report_address(std::string_view base) {
  // Removes every trailing slash, so a base ending in "/api//" gives "/api/report".
  while (base.ends_with('/'))
    base.remove_suffix(1);
  return std::string(base) + std::string(report_path);
}

std::string host_of(const std::string& base) {
  auto url = Url::parse(base);
  // A base that can't be parsed is returned whole, so the "Couldn't reach" sentence still names
  // something.
  return url ? url->host() : base;
}

bool scheme_allowed(const std::string& address, bool allow_plain_http) {
  auto url = Url::parse(address);
  if (!url) return true;  // the client refuses it with its own sentence
  return url->scheme() == "https" || (allow_plain_http && url->scheme() == "http");
}

// The answer's body as JSON; null for a body that is not JSON or could not be read whole.
json::Value read_answer(HttpResponse& response) {
  auto body = read_response_body(response);
  // Failures turn into null instead of an error because the status alone decides whether the
  // report was accepted; the body only adds detail.
  if (!body) return {};
  auto parsed = json::parse(*body);
  return parsed ? std::move(*parsed) : json::Value();
}

std::optional<std::string> string_member(const json::Value& answer, std::string_view key) {
  const json::Value* member = answer.find(key);
  // A missing member and one of another type are treated alike, which lets `send` supply its
  // fallback: a numeric `ref` counts as no reference.
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->as_string();
}

}  // namespace

// `address_` and `host_` are derived from `service_`, not from the parameter, which has been moved
// from by then. This relies on `service_` being declared before them in the class.
ProblemReports::ProblemReports(ReportService service, ReportFacts facts, CrashRecorder& recorder)
    : service_(std::move(service)),
      facts_(std::move(facts)),
      recorder_(recorder),
      address_(report_address(service_.base_address)),
      host_(host_of(service_.base_address)) {}

Report ProblemReports::collect_report_log(const ReportRequest& request) const {
  return build(request).report;
}

ProblemReports::Chosen ProblemReports::build(const ReportRequest& request) const {
  Chosen chosen;
  Report& report = chosen.report;
  report.machine = facts_.machine_id;
  report.app_version = program_version();
  report.os = facts_.os_version;
  report.kind = report_kind(request.kind);
  report.message = report_text(request.message, report_message_max_chars);
  report.email = report_text(request.email, report_email_max_chars);
  if (report.kind == "crash") {
    // The error text and `crash_at` come from a single read, so they describe the same record.
    // With no record both stay unset, and sending the report then deletes nothing.
    if (std::optional<Crash> crash = recorder_.read()) {
      report.error = crash_report_text(*crash);
      chosen.crash_at = crash->at;
    }
  }
  report.log = read_log_tail(recorder_.log().folder());
  report.lang = request.lang;
  return chosen;
}

ProblemReports::Chosen ProblemReports::choose(const ReportRequest& request,
                                              const std::optional<Report>& preview) const {
  // A preview holds texts that have already been through `report_text`, so the typed ones get the
  // same treatment before comparing; otherwise a text changed by it would never match. The
  // language is not compared, so a reused preview keeps its own, along with its log tail.
  const bool same_request =
      preview && preview->kind == request.kind &&
      preview->message == report_text(request.message, report_message_max_chars) &&
      preview->email == report_text(request.email, report_email_max_chars);
  if (!same_request) return build(request);

  Chosen chosen{*preview, std::nullopt};
  chosen.report.machine = facts_.machine_id;
  // The record the previewed crash text was made from, when it is still the stored one.
  if (chosen.report.kind == "crash" && chosen.report.error) {
    // A `Report` carries no `at`, so the stored record is recognised by producing the same text.
    // If another crash has replaced it since the preview, `crash_at` stays empty and the newer
    // record survives the sending.
    std::optional<Crash> crash = recorder_.read();
    if (crash && crash_report_text(*crash) == chosen.report.error) chosen.crash_at = crash->at;
  }
  return chosen;
}

std::expected<HttpResponse, NetError> ProblemReports::post(const HttpClient& client,
                                                           std::string body) const {
  // Checked before the request is built, so a report never goes out over a scheme that isn't
  // allowed. An address that can't be parsed passes here and is left to `request_url` below.
  if (!scheme_allowed(address_, service_.allow_plain_http_for_tests)) {
    return std::unexpected(NetError{
        NetErrorKind::request, "The report service's address must begin with https://.", {}});
  }
  auto url = request_url(address_);
  if (!url) return std::unexpected(url.error());
  HttpRequest request{.method = "POST", .url = std::move(*url)};
  request.headers.add("Content-Type", "application/json");
  request.body = std::move(body);
  request.timeout = service_.timeout;
  return client.send(request);
}

void ProblemReports::forget_sent_crash(std::optional<std::uint64_t> crash_at) const {
  if (!crash_at) return;
  // Read again because the request may have taken long enough for another crash to be recorded. If
  // the report was made from `at` 1000 and the record now says 2000, it is kept.
  std::optional<Crash> current = recorder_.read();
  if (current && current->at == *crash_at) recorder_.remove();
}

std::expected<std::string, std::string> ProblemReports::send(
    const HttpClient& client, const ReportRequest& request,
    const std::optional<Report>& preview) const {
  const Chosen chosen = choose(request, preview);
  auto response = post(client, write_report(chosen.report));
  if (!response) {
    return std::unexpected("Couldn't reach " + host_ + ": " +
                           describe_network_error(response.error()));
  }
  const std::uint16_t status = response->status();
  // Read before the status is examined, since both outcomes use it: `ref` on success, `message` on
  // refusal.
  const json::Value answer = read_answer(*response);
  if (status >= 200 && status <= 299) {
    // Reached only after a 2xx status; the failing paths return without touching the record, so
    // the crash can be reported again.
    if (chosen.report.kind == "crash") forget_sent_crash(chosen.crash_at);
    std::string reference = string_member(answer, "ref").value_or("");
    recorder_.log().write("info", "problem report sent: " + reference);
    return reference;
  }
  // The log gets only the status; the server's own message goes to the caller.
  recorder_.log().write("error", fmt::format("problem report not sent: {}", status));
  return std::unexpected(
      string_member(answer, "message").value_or(fmt::format("The server answered {}.", status)));
}

}  // namespace velmora
