/*
 * Makes system-audio sources that all share the platform's one `systemAudio` state.
 */
#include "platform/fake/fake_platform.h"

namespace koravo::fake {

std::unique_ptr<SystemAudioSource> FakePlatform::makeSystemAudioSource() {
  return std::make_unique<test::FakeSystemAudioSource>(systemAudio);
}

}  // namespace koravo::fake
