#include "engine/linsolver/mps_column_declarations.hpp"

#include <cstdio>
#include <stdexcept>

namespace kelvo {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";
// HiGHS pads the fields of its data lines to this width.
constexpr std::size_t kFieldWidth = 8;

// The first two blank-separated fields of a line.
struct LeadingFields {
    std::string_view first;
    std::string_view second;
};

LeadingFields leading_fields(std::string_view line) {
    LeadingFields fields;
    auto start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return fields;
    auto end = line.find_first_of(kBlanks, start);
    fields.first = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) return fields;
    start = line.find_first_not_of(kBlanks, end);
    if (start == std::string_view::npos) return fields;
    end = line.find_first_of(kBlanks, start);
    fields.second = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return fields;
}

// A section header starts in the line's first column; comments start with '*'.
bool is_section_header(std::string_view line) {
    return !line.empty() && kBlanks.find(line.front()) == std::string_view::npos && line.front() != '*';
}

void append_padded(std::string& out, std::string_view field) {
    out += field;
    if (field.size() < kFieldWidth) out.append(kFieldWidth - field.size(), ' ');
}

class MarkerWriter {
public:
    explicit MarkerWriter(std::string& out) : out_(out) {}

    void enter_kind(bool integer) {
        if (integer == inside_) return;
        char line[64];
        std::snprintf(line, sizeof line, "    MARK%04u  'MARKER'                 '%s'\n", serial_++,
                      integer ? "INTORG" : "INTEND");
        out_ += line;
        inside_ = integer;
    }

private:
    std::string& out_;
    unsigned serial_ = 0;
    bool inside_ = false;
};

// The COLUMNS section's columns in order: each column the text lists is
// matched to the next name, and the names it skips are declared before it.
class ColumnDeclarations {
public:
    ColumnDeclarations(std::string& out, std::span<const std::string> names, std::span<const std::uint8_t> integer)
        : out_(out), markers_(out), names_(names), integer_(integer) {}

    void set_objective(std::string_view name) { objective_ = name; }

    // Called at the first line of each column the text lists.
    void declare_listed(std::string_view name) {
        while (next_ < names_.size() && names_[next_] != name) declare_left_out();
        if (next_ == names_.size()) {
            throw std::invalid_argument("the MPS text names the column " + std::string(name) +
                                        ", which is not among the model's columns still to come");
        }
        markers_.enter_kind(integer_[next_] != 0);
        ++next_;
    }

    // Called where the section ends.
    void declare_the_rest() {
        while (next_ < names_.size()) declare_left_out();
        markers_.enter_kind(false);
    }

private:
    void declare_left_out() {
        if (objective_.empty()) throw std::invalid_argument("the MPS text has no objective row to declare a column on");
        markers_.enter_kind(integer_[next_] != 0);
        out_ += "    ";
        append_padded(out_, names_[next_]);
        out_ += "  ";
        append_padded(out_, objective_);
        out_ += "  0\n";
        ++next_;
    }

    std::string& out_;
    MarkerWriter markers_;
    std::span<const std::string> names_;
    std::span<const std::uint8_t> integer_;
    std::string_view objective_;
    std::size_t next_ = 0;
};

enum class Section { kOther, kRows, kColumns };

Section section_of(std::string_view header) {
    const auto name = leading_fields(header).first;
    if (name == "ROWS") return Section::kRows;
    if (name == "COLUMNS") return Section::kColumns;
    return Section::kOther;
}

}  // namespace

std::string with_every_column_declared(std::string_view mps, std::span<const std::string> names,
                                       std::span<const std::uint8_t> integer) {
    if (names.size() != integer.size()) {
        throw std::invalid_argument("the model has " + std::to_string(names.size()) + " column names but " +
                                    std::to_string(integer.size()) + " column kinds");
    }
    std::string out;
    out.reserve(mps.size() + 64);
    ColumnDeclarations columns(out, names, integer);
    auto section = Section::kOther;
    bool columns_seen = false;
    std::string_view column;
    std::size_t position = 0;
    while (position < mps.size()) {
        auto end = mps.find('\n', position);
        end = end == std::string_view::npos ? mps.size() : end + 1;
        const auto line = mps.substr(position, end - position);
        position = end;
        if (is_section_header(line)) {
            if (section == Section::kColumns) columns.declare_the_rest();
            section = section_of(line);
            columns_seen = columns_seen || section == Section::kColumns;
            out += line;
            continue;
        }
        const auto fields = leading_fields(line);
        if (section == Section::kRows && fields.first == "N") columns.set_objective(fields.second);
        if (section != Section::kColumns) {
            out += line;
            continue;
        }
        if (fields.second == "'MARKER'") continue;
        if (fields.first.empty()) {
            out += line;
            continue;
        }
        if (fields.first != column) {
            // Names are unique, and a column's lines stand together in column order.
            column = fields.first;
            columns.declare_listed(column);
        }
        out += line;
    }
    if (section == Section::kColumns) columns.declare_the_rest();
    if (!columns_seen && !names.empty()) throw std::invalid_argument("the MPS text has no COLUMNS section");
    return out;
}

}  // namespace kelvo
