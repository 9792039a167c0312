#pragma once
// Whether the test program runs under a sanitizer: heavy cases are cut down
// there and run whole in the Release build.
namespace ZintraTest {

inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace ZintraTest
