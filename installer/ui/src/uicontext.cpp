#include "ui/uicontext.h"

#include <chrono>

namespace installer {

void ClassPicture::LoadOnce(const std::string &fileName)
{
    if (m_loaded)
        return;
    m_loaded = true;
    (void)m_image.SetFile(fileName, false);
}

UiContext::UiContext()
    : clock([] {
          using namespace std::chrono;
          return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      })
{
}

} // namespace installer
