#pragma once

#include <clipper.hpp>

namespace support
{

// Arithmetic on micrometre points. Scaling goes through double and truncates toward zero;
// division multiplies by the reciprocal, so p / 3 equals p * (1.0 / 3).

inline ClipperLib::IntPoint operator-(const ClipperLib::IntPoint& p)
{
    return {-p.X, -p.Y};
}

inline ClipperLib::IntPoint operator+(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return {a.X + b.X, a.Y + b.Y};
}

inline ClipperLib::IntPoint operator-(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return {a.X - b.X, a.Y - b.Y};
}

inline ClipperLib::IntPoint operator*(const ClipperLib::IntPoint& p, double s)
{
    return {static_cast<ClipperLib::cInt>(static_cast<double>(p.X) * s),
            static_cast<ClipperLib::cInt>(static_cast<double>(p.Y) * s)};
}

inline ClipperLib::IntPoint operator/(const ClipperLib::IntPoint& p, double s)
{
    return p * (1.0 / s);
}

inline ClipperLib::IntPoint& operator+=(ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    a.X += b.X;
    a.Y += b.Y;
    return a;
}

inline ClipperLib::IntPoint& operator-=(ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    a.X -= b.X;
    a.Y -= b.Y;
    return a;
}

inline ClipperLib::IntPoint& operator*=(ClipperLib::IntPoint& p, double s)
{
    return p = p * s;
}

inline ClipperLib::IntPoint& operator/=(ClipperLib::IntPoint& p, double s)
{
    return p = p / s;
}

// Lexicographic: X first, Y breaks ties.
inline bool operator<(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
}

} // namespace support
