// Host arrays as the services see them: see host_arrays.h.
#include "services/host_arrays.h"

#include <algorithm>

#include "interface/code_table.h"
#include "services/host_types.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

ArrayShape shapeOf(const db::HostVariable& variable) {
    ArrayShape shape;
    switch (variable.sqlType) {
    case hostType::integer:
        // 4 and 8 are int and long int, and arrays of 4 or 8 alike.
        if (variable.length != 4 && variable.length != 8) shape = {ArrayShape::Array, variable.length};
        break;
    case hostType::floating:
        if (variable.length != 4 && variable.length != 8) shape = {ArrayShape::Array, variable.length};
        break;
    case hostType::smallInteger:
        if (variable.length != 2) shape = {ArrayShape::Array, variable.length};
        break;
    case hostType::nulTerminatedChar:
    case hostType::fixedChar:
    case hostType::date:
    case hostType::time:
        // «names[21]»: registered by `char names[100][21]`, and what an
        // undeclared `names` maps to.
        if (holdsBrackets(variable.name)) shape = stringArrayShape(variable);
        else shape.kind = ArrayShape::Scalar;
        break;
    default: break;
    }
    return shape;
}

db::HostVariable stringArrayNamed(std::string_view name, const db::HostVariable& registered) {
    db::HostVariable variable = registered;
    variable.name = std::string(name);
    variable.length = elementLength(registered.name);
    return variable;
}

ArrayShape stringArrayShape(const db::HostVariable& registered) {
    return {ArrayShape::Array, registered.length, true};
}

std::string_view baseName(std::string_view name) { return name.substr(0, name.find('[')); }

uint16_t elementLength(std::string_view registeredName) {
    const std::size_t open = registeredName.find('[');
    if (open == std::string_view::npos) return 0;
    uint32_t length = 0;
    for (std::size_t i = open + 1; i < registeredName.size() && registeredName[i] >= '0' && registeredName[i] <= '9';
         ++i)
        length = (length * 10 + uint32_t(registeredName[i] - '0')) & 0xFFFF;
    return uint16_t(length);
}

Failure bracketedReference(const db::HostVariable& registered) {
    const std::string base(baseName(registered.name));
    const std::string dimension = registered.name.substr(base.size());
    return fail(codes::undeclaredHostVariable,
                "host variable reference :" + registered.name + " names element " + dimension +
                    " of the array " + base + ", declared as " + base + "[" + std::to_string(registered.length) + "]" +
                    dimension + ", whose elements run from " + base + "[0] to " + base + "[" +
                    std::to_string(registered.length == 0 ? 0 : registered.length - 1) +
                    "]: it is past the array's end. Write :" + base +
                    " to use the whole array, or :" + base +
                    "[i] with the index in a variable (or a number below " + std::to_string(registered.length) +
                    ") for one element");
}

bool splitElement(std::string_view name, std::string_view& base, std::string_view& index) {
    const std::size_t open = name.find('[');
    if (open == 0 || open == std::string_view::npos || name.back() != ']' || open + 2 >= name.size()) return false;
    index = name.substr(open + 1, name.size() - open - 2);
    if (index.find_first_of("[]") != std::string_view::npos) return false;
    base = name.substr(0, open);
    return true;
}

ElementReference elementOf(std::string_view name, const db::HostVariable* array) {
    ElementReference element;
    std::string_view base, index;
    if (!splitElement(name, base, index)) return element;
    element.isElement = true;
    const std::string written(name);
    if (array == nullptr || array->sqlType == hostType::undeclared) {
        element.refusal = "host variable " + written + " is not declared: it names an element of " +
                          std::string(base) + ", and no array " + std::string(base) +
                          " is declared in a declare section before the statement";
        return element;
    }
    const bool strings = holdsBrackets(array->name);
    db::HostVariable one = *array;
    one.name = written;
    uint32_t dimension = array->length;
    switch (array->sqlType) {
    case hostType::integer: one.length = array->length == 8 ? 8 : 4; break;
    case hostType::floating: one.length = array->length == 4 ? 4 : 8; break;
    case hostType::smallInteger: one.length = 2; break;
    case hostType::nulTerminatedChar:
    case hostType::fixedChar:
    case hostType::date:
    case hostType::time:
        if (strings) {
            one.length = elementLength(array->name);
            break;
        }
        [[fallthrough]];
    default:
        element.refusal = "host variable reference :" + written + " names one character of " + std::string(base) +
                          ", which is a single " + hostTypeName(array->sqlType, array->length) +
                          ": an element is named in an array of numbers or of strings; write :" + std::string(base) +
                          " for the whole value";
        return element;
    }
    if (std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        uint64_t at = 0;
        for (char c : index) at = std::min<uint64_t>(at * 10 + uint64_t(c - '0'), uint64_t(1) << 32);
        if (dimension != 0 && at >= dimension)
            element.refusal = "host variable reference :" + written + " is past the end of " + std::string(base) +
                              ", whose elements run from " + std::string(base) + "[0] to " + std::string(base) + "[" +
                              std::to_string(dimension - 1) + "]";
    }
    element.variable = std::move(one);
    return element;
}

namespace {

bool isOutput(RefRole role) { return role == RefRole::Output || role == RefRole::OutputWithIndicator; }
bool isInput(RefRole role) { return role == RefRole::Input || role == RefRole::InputWithIndicator; }

}  // namespace

Status checkArrayReferences(const ParsedStatement& statement, const std::vector<ShapedReference>& references) {
    const ShapedReference* array = nullptr;
    const ShapedReference* scalar = nullptr;
    const ShapedReference* inputArray = nullptr;
    bool outputs = false;
    for (const ShapedReference& r : references) {
        if (isOutput(r.role)) {
            outputs = true;
            if (r.shape.kind == ArrayShape::Array && array == nullptr) array = &r;
            if (r.shape.kind == ArrayShape::Scalar && scalar == nullptr) scalar = &r;
        }
        if (isInput(r.role) && r.shape.kind == ArrayShape::Array) {
            if (inputArray == nullptr || (r.shape.elements != 0 && (inputArray->shape.elements == 0 ||
                                                                    r.shape.elements < inputArray->shape.elements)))
                inputArray = &r;
        }
    }
    if (array != nullptr && scalar != nullptr)
        return fail(codes::hostArrayMisuse,
                    "the INTO list mixes the array " + std::string(baseName(array->variable->name)) +
                        " with the single variable " + scalar->variable->name +
                        ": make every INTO variable an array, or none");
    const bool takesArrays =
        (statement.kind == StatementKind::Modify && !outputs) || statement.kind == StatementKind::Execute;
    if (inputArray != nullptr && !takesArrays)
        return fail(codes::hostArrayMisuse,
                    "host variable " + std::string(baseName(inputArray->variable->name)) +
                        " is a host array: arrays give values to INSERT, UPDATE and DELETE (without RETURNING ... "
                        "INTO) only; this statement takes one value for each of its variables");
    if (!statement.forRows.empty()) {
        const std::string& rows = statement.forRows;
        const bool zero = rows.find_first_not_of('0') == std::string::npos;
        if (zero)
            return fail(codes::hostArrayMisuse,
                        "FOR " + rows + " asks for no element: FOR takes a number from 1 to the elements of the arrays");
        const std::string digits = rows.substr(rows.find_first_not_of('0'));
        if (inputArray != nullptr && inputArray->shape.elements != 0 &&
            (digits.size() > 9 || std::stoul(digits) > inputArray->shape.elements))
            return fail(codes::hostArrayMisuse,
                        "FOR " + rows + " asks for more elements than " +
                            std::string(baseName(inputArray->variable->name)) + " has (" +
                            std::to_string(inputArray->shape.elements) + "): nothing past an array is read");
    }
    return {};
}

}  // namespace vantor::services
