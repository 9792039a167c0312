#pragma once
// Puts the process in a locale whose decimal separator is a comma for the
// length of a scope, as a German or French user runs the program. Uses an
// installed locale when there is one; otherwise compiles de_DE once into a
// cache folder under the temporary folder (about a second) from the locale
// sources of Debian's locales package, which the test command installs.
// Active() is false when neither works.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace ZintraTest {

class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        if (const char* old = std::setlocale(LC_ALL, nullptr))
            oldLocale_ = old;
        if (const char* old = std::getenv("LOCPATH"))
            oldLocPath_ = old;

        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR",
                                 "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
            if (TryLocale(name))
                return;
        }
        if (const auto folder = CompiledLocaleFolder()) {
            ::setenv("LOCPATH", folder->c_str(), 1);
            TryLocale("de_DE.UTF-8");
        }
    }

    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, oldLocale_.c_str());
        if (oldLocPath_)
            ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }

    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return active_; }

private:
    bool TryLocale(const char* name)
    {
        if (!std::setlocale(LC_ALL, name))
            return false;
        const lconv* conv = std::localeconv();
        active_ = conv && std::string(conv->decimal_point) == ",";
        if (!active_)
            std::setlocale(LC_ALL, oldLocale_.c_str());
        return active_;
    }

    static std::optional<std::filesystem::path> CompiledLocaleFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::exists("/usr/share/i18n/locales/de_DE", ec) || ::access("/usr/bin/localedef", X_OK) != 0)
            return std::nullopt;
        const fs::path cache = fs::temp_directory_path(ec) / "zintra-test-locales";
        const fs::path target = cache / "de_DE.UTF-8";
        if (fs::exists(target / "LC_NUMERIC", ec))
            return cache;

        // Built aside and renamed into place, so that tests running at the
        // same time never see a half-built locale.
        fs::create_directories(cache, ec);
        std::string work = (cache / "build-XXXXXX").string();
        if (!::mkdtemp(work.data()))
            return std::nullopt;
        const fs::path built = fs::path(work) / "de_DE.UTF-8";
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + built.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (status != -1 && fs::exists(built / "LC_NUMERIC", ec))
            fs::rename(built, target, ec);  // fails harmlessly when another test won
        fs::remove_all(work, ec);
        return fs::exists(target / "LC_NUMERIC", ec) ? std::optional<fs::path>(cache) : std::nullopt;
    }

    std::string oldLocale_ = "C";
    std::optional<std::string> oldLocPath_;
    bool active_ = false;
};

}  // namespace ZintraTest
