#pragma once
// The kinds, flag bits and value record of a parameter entry.
#include <cstdint>
#include <cstring>
#include <string>

namespace QV::Host::Param {

// How an entry's value is stored and handled. The numbers are part of the
// data model and never change.
enum class ParamKind : std::int32_t {
    Int = 1,       // x as a 32-bit integer
    Double = 2,    // x as a double
    Bool = 3,      // x's first byte
    String = 4,    // text
    Choice = 5,    // x as a 32-bit index into the choice labels
    StringB = 6,   // as String
    Color = 7,     // x, y, z: red, green, blue, 0 to 1
    Point = 8,     // x, y in full-resolution image pixels
    NoValueA = 9,  // holds nothing
    NoValueB = 10, // as NoValueA
    IntB = 11,     // as Int
};

// Bits of ParameterEntry::flags.
struct ParamFlag {
    static constexpr std::uint32_t NotScaled = 0x1;           // points ignore the render scale
    static constexpr std::uint32_t Disabled = 0x10;           // switched off; left out of preset files
    static constexpr std::uint32_t Hooked = 0x400;            // edits go through the set's change hook
    static constexpr std::uint32_t NoUndo = 0x1000;           // edits are never recorded for undo
    static constexpr std::uint32_t NoRefresh = 0x2000;        // a change does not refresh the preview
    static constexpr std::uint32_t DisplayHundredth = 0x1000000;  // displayScale 0.01
    static constexpr std::uint32_t RegistryScaled = 0x8000000;    // the registry holds value x displayScale
};

// The 8 bytes of ValueRecord::x, read as the entry's kind says. Access goes
// through memcpy, so any kind may be read from any record without undefined
// behaviour; storing one view clears the others' bytes.
class ValueX {
public:
    double AsDouble() const { return Read<double>(); }
    std::int32_t AsInt() const { return Read<std::int32_t>(); }
    // Any non-zero first byte is true, whatever wrote it.
    bool AsBool() const { return bytes_[0] != 0; }

    void SetDouble(double v) { Write(v); }
    void SetInt(std::int32_t v) { Write(v); }
    void SetBool(bool v) { Write(static_cast<unsigned char>(v ? 1 : 0)); }

    bool operator==(const ValueX&) const = default;

private:
    template <class T>
    T Read() const
    {
        T v;
        std::memcpy(&v, bytes_, sizeof v);
        return v;
    }
    template <class T>
    void Write(T v)
    {
        std::memset(bytes_, 0, sizeof bytes_);
        std::memcpy(bytes_, &v, sizeof v);
    }

    unsigned char bytes_[8] = {};
};

// One value of any kind. A new record holds zeros and an empty text.
struct ValueRecord {
    ValueX x;
    double y = 0.0;
    double z = 0.0;
    std::string text;

    static ValueRecord Int(std::int32_t v)
    {
        ValueRecord r;
        r.x.SetInt(v);
        return r;
    }
    static ValueRecord Double(double v)
    {
        ValueRecord r;
        r.x.SetDouble(v);
        return r;
    }
    static ValueRecord Bool(bool v)
    {
        ValueRecord r;
        r.x.SetBool(v);
        return r;
    }
    static ValueRecord Color(double red, double green, double blue)
    {
        ValueRecord r;
        r.x.SetDouble(red);
        r.y = green;
        r.z = blue;
        return r;
    }
    static ValueRecord Point(double px, double py)
    {
        ValueRecord r;
        r.x.SetDouble(px);
        r.y = py;
        return r;
    }
    static ValueRecord Text(std::string t)
    {
        ValueRecord r;
        r.text = std::move(t);
        return r;
    }

    // Byte-wise: a NaN equals a NaN with the same bits.
    bool operator==(const ValueRecord& other) const
    {
        return x == other.x && std::memcmp(&y, &other.y, sizeof y) == 0 &&
               std::memcmp(&z, &other.z, sizeof z) == 0 && text == other.text;
    }
};

}  // namespace QV::Host::Param
