#pragma once
// The cleaning a settings record goes through before it becomes the live
// one: numbers brought into range, texts trimmed, lists freed of blank and
// repeated entries, the required category `other` and queue `main` put in,
// and choices outside their set reset. Nothing is refused: every value is
// brought into shape instead.
//
// Pure apart from looking at the file system for `downloadDir`; any thread.

#include "settings/settings.h"

namespace velmora {

// The record, cleaned in this order: connections 1-16, maxConcurrent 1-10;
// a downloadDir that is no existing folder becomes none; catch extensions
// and skipped sites normalised (sites without trailing "/" before blanks and
// repeats go); categories and queues without blank names or repeated ids,
// extensions bare and lower-case, `other` last and `main` first; schedule
// times below 1440 and days 0-6 sorted once each; proxy host and user, user
// agent and name template trimmed (a blank template becomes the default);
// theme and language outside their names become `system`; skipVersion
// trimmed and cut to 32 characters.
Settings clean_settings(Settings settings);

}  // namespace velmora
