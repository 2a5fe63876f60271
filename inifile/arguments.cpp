// The command line of one command: its options and operands, read into a Request.
#include <cstring>

#include "command_internal.h"

namespace inifile_command {

// Turns a command's words into a checked Request in three steps. parseArguments splits argv into
// letter and value pairs and operands by the command's option table, readOptions stores the pairs
// in the Request, and checkOperands holds the operands against the command's limits. The caller
// must copy the parsed operands into the Request before that last step. Each step returns an empty
// text on success, or the first problem found. Values and operands stay pointers into argv, so
// argv must outlive the Request.
std::string parseArguments(int argc, char** argv, int first, const std::vector<OptionSpec>& specs,
                           ParsedArguments& parsed) {
    int i = first;
    for (; i < argc; ++i) {
        const char* argument = argv[i];
        // An empty argument stops the options here too, since its first character is no dash.
        if (argument[0] != '-' || argument[1] == '\0')
            break;
        if (std::strcmp(argument, "--") == 0) {
            ++i;
            break;
        }
        if (argument[1] == '-') {
            std::string_view name(argument + 2);
            const char* value = nullptr;
            // Only the first "=" splits, so --default=a=b gives "a=b". With nothing after it the
            // value is an empty string, not null, and readOptions relies on that difference for
            // --backup.
            if (auto equals = name.find('='); equals != std::string_view::npos) {
                value = argument + 2 + equals + 1;
                name = name.substr(0, equals);
            }
            const OptionSpec* match = nullptr;
            int matches = 0;
            for (const OptionSpec& spec : specs) {
                std::string_view full(spec.name);
                // An exact name wins at once, even after longer names have counted as
                // abbreviations. Otherwise match is the last candidate and is used only when
                // matches is 1: --sec finds section, while --d fits both --dry-run and --diff and
                // is refused.
                if (full == name) {
                    match = &spec;
                    matches = 1;
                    break;
                }
                if (!name.empty() && full.substr(0, name.size()) == name) {
                    match = &spec;
                    ++matches;
                }
            }
            if (matches == 0)
                return "unknown option '--" + std::string(name) + "'";
            if (matches > 1)
                return "ambiguous option '--" + std::string(name) + "'";
            if (!match->takesValue && value != nullptr)
                return "option '--" + std::string(match->name) + "' takes no value";
            // The next word is taken whatever it looks like, so "--default -5" gives "-5". An
            // optional value never takes it: in "--backup FILE" the value stays null and FILE
            // remains an operand.
            if (match->takesValue && value == nullptr && !match->optionalValue) {
                if (++i >= argc)
                    return "option '--" + std::string(match->name) + "' needs a value";
                value = argv[i];
            }
            parsed.options.emplace_back(match->letter, value);
            continue;
        }
        // Walks a cluster of letters: "-ps NAME" stores p without a value, then s with the next
        // word, while "-sNAME" takes the rest of its own word. A letter with a value ends the
        // cluster.
        for (const char* p = argument + 1; *p != '\0'; ++p) {
            const OptionSpec* match = nullptr;
            for (const OptionSpec& spec : specs)
                if (spec.letter == *p)
                    match = &spec;
            if (match == nullptr)
                return std::string("unknown option '-") + *p + "'";
            if (!match->takesValue) {
                parsed.options.emplace_back(match->letter, nullptr);
                continue;
            }
            const char* value = p[1] != '\0' ? p + 1 : nullptr;
            if (value == nullptr) {
                // p still points into the earlier word after i moves on, so the message names the
                // right letter.
                if (++i >= argc)
                    return std::string("option '-") + *p + "' needs a value";
                value = argv[i];
            }
            parsed.options.emplace_back(match->letter, value);
            break;
        }
    }
    for (; i < argc; ++i)
        parsed.operands.push_back(argv[i]);
    return std::string();
}

namespace {

// The value of -t or -f among the names it takes; false when it is none of them.
template <class Value, std::size_t count>
bool choose(const char* text, const std::pair<const char*, Value> (&names)[count], Value& value) {
    // The comparison is exact, letter case included, and value is left untouched when nothing
    // fits.
    for (const auto& [name, chosen] : names)
        if (std::strcmp(text, name) == 0) {
            value = chosen;
            return true;
        }
    return false;
}

// long and int are the older names of int32 and int64, kept for the scripts that use them.
const std::pair<const char*, Type> typeNames[] = {
    {"bool", Type::boolean}, {"int32", Type::int32}, {"int64", Type::int64},
    {"long", Type::int32},   {"int", Type::int64},
};
// The error text in readOptions lists these names by hand, so a new format has to be added there
// as well.
const std::pair<const char*, Format> formatNames[] = {
    {"ini", Format::ini},
    {"lines", Format::lines},
    {"sh", Format::sh},
    {"json", Format::json},
};

} // namespace

std::string readOptions(const ParsedArguments& parsed, Request& request, bool& help) {
    help = false;
    request.commit = std::make_shared<vorlex::CommitOptions>();
    // Pairs are applied in command-line order, so a repeated option keeps its last value: "-s a -s
    // b" reads section b.
    for (const auto& [letter, value] : parsed.options) {
        switch (letter) {
        case 'h':
            // Options after -h are not looked at, but a bad value before it is still refused.
            help = true;
            return std::string();
        case 's':
            request.section = value;
            break;
        case 'd':
            request.defaultValue = value;
            break;
        case 'p':
            request.prefix = true;
            break;
        case namePrefixLetter:
        case oldNamePrefixLetter:
            request.namePrefix = value;
            request.namePrefixOption = letter == namePrefixLetter ? "--var-prefix" : "--prefix";
            break;
        case existingLetter:
            request.existing = true;
            break;
        case allLetter:
            request.all = true;
            break;
        case dryRunLetter:
            request.commit->dryRun = true;
            break;
        case diffLetter:
            request.showDiff = true;
            break;
        case verboseLetter:
            request.verbose = true;
            break;
        case backupLetter:
            // Null means a bare --backup, which gets "~"; an empty string means "--backup=" and is
            // refused.
            if (value != nullptr && *value == '\0')
                return "--backup= needs a suffix (without one, --backup keeps FILE~)";
            request.commit->backupSuffix = value != nullptr ? value : "~";
            break;
        case matchLetter: {
            auto regex = std::make_shared<platform::Regex>();
            std::string reason;
            if (!regex->compile(value, true, reason))
                return std::string("--match '") + value +
                       "' is no extended regular expression: " + reason;
            request.match = std::move(regex);
            break;
        }
        case 't':
            if (!choose(value, typeNames, request.type))
                return "type must be bool, int32 or int64";
            // Several words share one Type (long and int32), so the word is kept for messages to
            // repeat.
            request.typeWord = value;
            break;
        case 'f':
            if (!choose(value, formatNames, request.format))
                return "format must be ini, lines, sh or json";
            break;
        default:
            break;
        }
    }
    // Worked out after the loop because options come in any order; a dry run needs the diff even
    // without --diff.
    request.commit->wantDiff = request.commit->dryRun || request.showDiff;
    // This also waits for the loop's end, so that "--var-prefix=cfg_ -f sh" is accepted although
    // the prefix comes before its format.
    if (request.namePrefix != nullptr) {
        if (request.format != Format::sh)
            return std::string(request.namePrefixOption) + " is for -f sh";
        std::string problem = shellPrefixProblem(request.namePrefixOption, request.namePrefix);
        if (!problem.empty())
            return problem;
    }
    return std::string();
}

std::string checkOperands(const CommandSpec& command, const Request& request) {
    std::size_t count = request.operands.size();
    // Every command sets fewest to at least 1, which guarantees the operands[0] read below. For
    // pairs, FILE is left out of the count: FILE K V K V is 5 operands, 4 after FILE, and passes;
    // 4 operands leave 3 and fail.
    if (count < command.fewest || (command.most != 0 && count > command.most) ||
        (command.pairs && (count - 1) % 2 != 0))
        return "wrong number of operands";
    if (*request.operands[0] == '\0')
        return "empty file name";
    if (command.writes && count > 1 && std::strcmp(request.operands[0], "-") == 0 &&
        std::strcmp(request.operands[1], "-") == 0)
        return "FILE and SOURCE cannot both be standard input";
    // What is looked up must be something a profile can hold: the same round trip a write
    // checks tells a key or section that no line of a file could match.
    if (command.checksKeys) {
        // Without -s this stays nullopt, the whole file; -s '' makes it an empty string, the lines
        // above the first header.
        std::optional<std::string> section;
        if (request.section != nullptr)
            section = request.section;
        for (std::size_t i = 1; i < count; ++i) {
            // The remove edit is built only to be tested and is not applied. For rename this
            // covers both OLD and NEW.
            std::string loss =
                editLoss({IniFile::Edits::Kind::remove, section, request.operands[i], {}});
            if (!loss.empty())
                return loss;
        }
    }
    if (command.namesSections)
        for (std::size_t i = 1; i < count; ++i)
            if (*request.operands[i] == '\0')
                return "empty section name";
    return std::string();
}

} // namespace inifile_command
