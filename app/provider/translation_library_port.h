#pragma once
// The services' translation port answered by the application's translation
// tables, so that error messages of the control-plane client are shown in the
// user's language. Thread rule: UI thread only, like the tables' current
// language. Not guaranteed: a placeholder the caller leaves unfilled shows as
// written.
#include "app/common/langs/translation_library.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"

namespace lumvale {

class TranslationLibraryPort final : public TranslationPort {
public:
    explicit TranslationLibraryPort(const TranslationLibrary& library) : _library(library) {}

    std::string translate(std::string_view key) const override { return _library.translateUtf8(key); }
    std::string translate(std::string_view key, const Params& params) const override;

private:
    const TranslationLibrary& _library;
};

}  // namespace lumvale
