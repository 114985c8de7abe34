/*
 * Both dialog calls return at once with a preset answer and append to one list under a lock.
 */
#pragma once
// Stands in for the user in tests: records every question as caption + "|" + text and
// answers with the given buttons.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/UserDialogs.h"

class TCapturedDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t flags) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(caption + "|" + text);
    lastTimeOutMs = timeOutMs;
    lastFlags = flags;
    return messageAnswer;
  }
  // Takes the caption first, unlike MessageBoxWithTimeOut, but stores the same form; lastFlags
  // keeps its earlier value.
  int ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text, uint32_t timeOutMs,
                               bool, bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(caption + "|" + text);
    lastTimeOutMs = timeOutMs;
    return questionAnswer;
  }

  // Held only inside the calls; a test reading the fields while another thread may ask must lock
  // it too.
  std::mutex mutex;
  std::vector<std::string> messages;
  int messageAnswer = IDOK;
  int questionAnswer = IDCANCEL;
  uint32_t lastTimeOutMs = 0;
  uint32_t lastFlags = 0;
};
