#include "shell/gtk_file_dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The loop never runs here, as after the program's exit: every dialog asked for must still
// answer, with none, once the dialogs are closed.
TEST(GtkFileDialogsTest, DialogsAnswerNoneOnceClosedInsteadOfWaitingForever) {
  GtkFileDialogs dialogs([] { return nullptr; });
  std::promise<std::optional<std::filesystem::path>> waiting;
  std::thread asker([&] { waiting.set_value(dialogs.open_file({})); });
  auto answer = waiting.get_future();
  EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout) << "the dialog is waited for";
  dialogs.close_all();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), std::nullopt);
  asker.join();
  EXPECT_EQ(dialogs.choose_folder({}), std::nullopt);
}

}  // namespace
}  // namespace velmora
