// The C functions the page calls (web_api.cpp) reach the running host through this.
#pragma once

namespace platform {
class WebHost;
}

namespace webapi {

// The host the page's calls go to; null before the program starts and after it ends (its
// counters stay readable).
void setRunningHost(platform::WebHost* host);

}  // namespace webapi
