/*
 * Reads an option's text as a number in the option's unit and returns it when it is in range; text
 * that does not parse and a number out of range end in the same UsageError.
 */
#include "tools/common/UnitOption.h"

#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"
#include "tools/common/ValueText.h"

namespace spoolcraft::tools {

double unitOption(const std::string& text, std::string_view option, std::string_view unit, double low, double high) {
    const auto value = parseValueInUnit(text, unit);
    // The bounds are inclusive and apply after conversion: "3s" for an option in ms is compared as
    // 3000.
    if (value && *value >= low && *value <= high) return *value;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a long "literal" + string chain.
    std::string message(option);
    message += " takes ";
    message += acceptedForms(unit);
    message += ", from ";
    message += formatNumber(low);
    message += " to ";
    message += formatNumber(high);
    if (!unit.empty()) {
        message += ' ';
        message += unit;
    }
    message += "; got ";
    message += inQuotes(text);
    throw UsageError(message);
}

}  // namespace spoolcraft::tools
