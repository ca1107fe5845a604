// The text of OpenSSL's latest error on this thread, for messages.
#pragma once

#include <string>

namespace tf::http {

// The earliest error OpenSSL queued on this thread, as OpenSSL words it
// ("unknown error" when there is none); clears the thread's queue.
std::string opensslErrorText();

}  // namespace tf::http
