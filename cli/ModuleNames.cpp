/*
 * Gives the tester's modules their command-line names and turns a flash module argument back into
 * its index. Program names come from a fixed table, while flash names are built from the
 * extensions in kImageSlotTable, which ParseFlashModule also searches, so printed and accepted
 * names agree.
 */
#include "cli/ModuleNames.h"

#include <array>
#include <cctype>
#include <charconv>

#include "common/ImageSlot.h"
#include "firmware/ImageSlotTable.h"

namespace tolvane::cli {

namespace {

// The position is the module number, so the order must not change. A missing entry would still
// compile and leave an empty name at the end.
constexpr std::array<std::string_view, kProgramModuleCount> kProgramModuleNames{
    "OBDII",      "BMW",     "VAG",  "15",  "16",       "FIAT",    "VOLT.",   "OSZILL.",
    "BAT.TESTER", "BMW MR.", "OPEL", "LKW", "MERCEDES", "RENAULT", "PORSCHE", "FORD",
};

constexpr std::string_view kFlashPrefix = "flash";

// The flash extension with its dot (".fls"); flash patterns do not depend on
// the hardware revision.
std::string_view FlashExtension(std::size_t j) { return kImageSlotTable[kFirstFlashSlot + j].extension; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, hence the casts for bytes
        // above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

// An index outside the table throws std::out_of_range.
std::string_view ProgramModuleName(std::size_t i) { return kProgramModuleNames.at(i); }

std::string FlashModuleName(std::size_t j)
{
    return std::string(kFlashPrefix) + std::string(FlashExtension(j));
}

std::optional<unsigned> ParseFlashModule(std::string_view text)
{
    // A leading digit settles that this is an index, and the whole text must be the number: "12"
    // gives 12, while "3x" and a number too large for unsigned give nothing.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
        unsigned index = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, index);
        if (result.ec != std::errc() || result.ptr != end || index >= kFlashModuleCount) {
            return std::nullopt;
        }
        return index;
    }
    if (StartsWithIgnoringCase(text, kFlashPrefix)) {
        text.remove_prefix(kFlashPrefix.size());
        if (text.empty() || text.front() != '.') {
            return std::nullopt;  // "flash" must be followed by the extension's dot
        }
    }
    // "flash.bmw" arrives here as ".bmw" and is compared as "bmw". Only one dot is taken off, so
    // "..bmw" matches nothing.
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        if (!text.empty() && EqualsIgnoringCase(text, FlashExtension(j).substr(1))) {
            return static_cast<unsigned>(j);
        }
    }
    return std::nullopt;
}

} // namespace tolvane::cli
