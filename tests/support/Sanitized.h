#pragma once
// Whether the test program runs under a sanitizer: heavy cases are cut down
// there and run whole in the Release build, and a case that cannot run there
// at all is left out of the build by ZINTRA_TEST_SANITIZED, so that no run
// lists it only to skip it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZINTRA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZINTRA_TEST_SANITIZED 1
#endif
#endif
#ifndef ZINTRA_TEST_SANITIZED
#define ZINTRA_TEST_SANITIZED 0
#endif

namespace ZintraTest {

inline constexpr bool kSanitized = ZINTRA_TEST_SANITIZED;

}  // namespace ZintraTest
