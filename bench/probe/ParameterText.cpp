// Effect parameters from the probe's command line.
#include "bench/probe/ParameterText.h"

#include <locale>
#include <sstream>
#include <stdexcept>

namespace Probe {

using QV::Host::Param::ParamKind;
using QV::Host::Param::Parameters;

namespace {

// Reads the whole text as one double in the classic locale, so "0.5" parses whatever the global
// locale is. Trailing text such as "1.5x" fails because the stream has not reached its end, and
// empty text fails to extract.
double Number(const std::string& name, const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0.0;
    if (!(in >> v) || !in.eof())
        throw std::invalid_argument("\"" + name + "\" needs a number, not \"" + text + "\"");
    return v;
}

}  // namespace

// Walks every entry and does not stop at the first match, so all entries sharing the name get the
// value. A throw partway through leaves any earlier matching entries already set.
void SetByName(Parameters& set, const std::string& name, const std::string& text)
{
    bool found = false;
    for (std::uint64_t i = 0; i < set.Count(); ++i) {
        const auto& e = set.Entry(i);
        if (e.name != name)
            continue;
        found = true;
        switch (e.kind) {
        case ParamKind::Int:
        // The fractional part is dropped by the cast: "2.7" sets 2 and "-2.7" sets -2.
        case ParamKind::IntB: set.SetIntRaw(static_cast<std::int32_t>(Number(name, text)), i); break;
        case ParamKind::Double: set.SetFloatRaw(Number(name, text), i); break;
        case ParamKind::Bool:
            if (text == "1" || text == "on" || text == "true")
                set.SetBoolRaw(true, i);
            else if (text == "0" || text == "off" || text == "false")
                set.SetBoolRaw(false, i);
            else
                throw std::invalid_argument("\"" + name + "\" is on or off, not \"" + text + "\"");
            break;
        case ParamKind::Choice: {
            std::int32_t index = -1;
            // A label match wins over an index; if two labels are equal, the later index is kept.
            for (std::size_t k = 0; k < e.choiceLabels.size(); ++k)
                if (e.choiceLabels[k] == text)
                    index = static_cast<std::int32_t>(k);
            // Only an all-digit text of at most five digits is read as an index, so std::stoi
            // cannot overflow: "02" selects 2, while "-1" and "1.0" are refused.
            if (index < 0 && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                text.size() < 6)
                index = std::stoi(text);
            if (index < 0 || index >= static_cast<std::int32_t>(e.choiceLabels.size()))
                throw std::invalid_argument("\"" + name + "\" has no choice \"" + text + "\"");
            set.SetIntRaw(index, i);
            break;
        }
        case ParamKind::Color: {
            double c[3];
            std::string rest = text;
            // Needs exactly two commas: "0.1,0.2,0.3" works, but "1,2" throws at the second part
            // and "1,2,3,4" throws at the third. The parts are not range-checked here.
            for (int k = 0; k < 3; ++k) {
                const auto comma = rest.find(',');
                if ((comma == std::string::npos) != (k == 2))
                    throw std::invalid_argument("\"" + name + "\" is a colour r,g,b of 0 to 1");
                c[k] = Number(name, rest.substr(0, comma));
                rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
            }
            set.SetColorRaw(c[0], c[1], c[2], i);
            break;
        }
        // Any kind not handled above is refused, even if its name matched.
        default: throw std::invalid_argument("\"" + name + "\" cannot be set here");
        }
    }
    if (!found)
        throw std::invalid_argument("the effect has no parameter \"" + name + "\"");
}

}  // namespace Probe
