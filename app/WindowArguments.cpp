#include "app/WindowArguments.h"

#include <string_view>

#include "service/MessageCatalogues.h"
#include "common/EscapedText.h"
#include "common/Translatable.h"

namespace tolvane {

namespace {

constexpr std::string_view kTesterOption = "--tester";
constexpr std::string_view kTesterPrefix = "--tester=";
constexpr std::string_view kBenchOption = "--bench";
constexpr const char* kBenchWithTester = N_("--bench shows every tester: it takes no --tester");

} // namespace

std::variant<WindowArguments, std::string> ParseWindowArguments(const std::vector<std::string>& arguments)
{
    WindowArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            parsed.ask = WindowArguments::Ask::Help;
            continue;
        }
        if (argument == "-V" || argument == "--version") {
            if (parsed.ask != WindowArguments::Ask::Help) {
                parsed.ask = WindowArguments::Ask::Version;
            }
            continue;
        }
        if (argument == kBenchOption) {
            if (parsed.tester) {
                return std::string(Tr(kBenchWithTester));
            }
            if (parsed.ask == WindowArguments::Ask::Window) {
                parsed.ask = WindowArguments::Ask::Bench;
            }
            continue;
        }
        std::optional<std::string> value;
        if (argument == kTesterOption) {
            if (i + 1 == arguments.size()) {
                return std::string(Tr("--tester needs a value"));
            }
            value = arguments[++i];
        } else if (argument.rfind(kTesterPrefix, 0) == 0) {
            value = argument.substr(kTesterPrefix.size());
        }
        if (value) {
            if (parsed.tester) {
                return std::string(Tr("--tester given twice: one window serves one tester"));
            }
            if (parsed.ask == WindowArguments::Ask::Bench) {
                return std::string(Tr(kBenchWithTester));
            }
            parsed.tester = ParseTesterSelector(*value);
            if (!parsed.tester) {
                return FillIn(Tr("--tester needs a serial number, @PORT or a hidraw node path, not {1}"),
                              {QuotedEscapedText(*value)});
            }
            continue;
        }
        return FillIn(argument.rfind('-', 0) == 0 ? Tr("unknown option {1}") : Tr("unexpected argument {1}"),
                      {QuotedEscapedText(argument)});
    }
    return parsed;
}

} // namespace tolvane
