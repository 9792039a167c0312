#pragma once
// A two-dimensional plane of pixels (rows x cols, rows packed back to back)
// whose storage is taken from the current host and given back to the host it
// came from. Blitz++ arrays are views over it (see Array()).
//
// A plane either owns its block or borrows someone else's rows (a band of a
// shared plane, a planes record of the caller); a borrowed plane never frees.
// Copying a plane always copies the pixels into a new owned block.
#include <blitz/array.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "effect/core/CurrentHost.h"

namespace Effect {

template <class T>
class Plane {
public:
    using value_type = T;

    Plane() = default;

    // Uninitialised pixels. Zero rows or columns take nothing from the host.
    Plane(int rows, int cols) { Allocate(rows, cols); }

    Plane(int rows, int cols, T fill)
    {
        Allocate(rows, cols);
        std::fill_n(data_, Size(), fill);
    }

    // A view of rows that belong to someone else; never freed by the plane.
    static Plane Borrow(T* data, int rows, int cols)
    {
        CheckExtent(rows, cols);
        Plane p;
        p.data_ = (rows && cols) ? data : nullptr;
        p.rows_ = rows;
        p.cols_ = cols;
        return p;
    }
    // Read-only view; the caller keeps it const.
    static const Plane Borrow(const T* data, int rows, int cols) { return Borrow(const_cast<T*>(data), rows, cols); }

    Plane(const Plane& other) : Plane(other.rows_, other.cols_) { CopyFrom(other); }

    Plane& operator=(const Plane& other)
    {
        if (this != &other) {
            Plane copy(other);
            swap(copy);
        }
        return *this;
    }

    Plane(Plane&& other) noexcept { swap(other); }

    Plane& operator=(Plane&& other) noexcept
    {
        if (this != &other) {
            Plane gone(std::move(*this));
            swap(other);
        }
        return *this;
    }

    ~Plane() { Release(); }

    void swap(Plane& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(rows_, other.rows_);
        std::swap(cols_, other.cols_);
        std::swap(owner_, other.owner_);
    }

    int Rows() const noexcept { return rows_; }
    int Cols() const noexcept { return cols_; }
    std::size_t Size() const noexcept { return std::size_t(rows_) * std::size_t(cols_); }
    bool Empty() const noexcept { return Size() == 0; }
    bool Owns() const noexcept { return owner_ != nullptr; }

    template <class U>
    bool SameExtent(const Plane<U>& other) const noexcept
    {
        return rows_ == other.Rows() && cols_ == other.Cols();
    }

    T* Data() noexcept { return data_; }
    const T* Data() const noexcept { return data_; }
    T* Row(int y) noexcept { return data_ + std::size_t(y) * cols_; }
    const T* Row(int y) const noexcept { return data_ + std::size_t(y) * cols_; }
    T& operator()(int y, int x) noexcept { return Row(y)[x]; }
    const T& operator()(int y, int x) const noexcept { return Row(y)[x]; }

    // Rows [begin, end) of this plane, borrowed in place.
    Plane RowsView(int begin, int end) { return Borrow(Row(begin), end - begin, cols_); }
    const Plane RowsView(int begin, int end) const { return Borrow(Row(begin), end - begin, cols_); }

    // A Blitz++ view of the pixels (extent rows x cols, C order). It does not
    // own the storage: it must not outlive the plane. The const form hands
    // out a view for reading only.
    blitz::Array<T, 2> Array() { return View(data_); }
    blitz::Array<T, 2> Array() const { return View(const_cast<T*>(data_)); }

    void CopyFrom(const Plane& other)
    {
        if (!SameExtent(other))
            throw std::invalid_argument("plane extents differ");
        if (Size())
            std::memcpy(data_, other.data_, Size() * sizeof(T));
    }

private:
    static void CheckExtent(int rows, int cols)
    {
        if (rows < 0 || cols < 0)
            throw std::invalid_argument("negative plane extent");
    }

    blitz::Array<T, 2> View(T* data) const
    {
        if (!data)  // no pixels: Blitz++ takes no storage for an empty extent
            return blitz::Array<T, 2>(rows_, cols_);
        return blitz::Array<T, 2>(data, blitz::shape(rows_, cols_), blitz::neverDeleteData);
    }

    void Allocate(int rows, int cols)
    {
        CheckExtent(rows, cols);
        rows_ = rows;
        cols_ = cols;
        const std::size_t n = Size();
        if (n == 0)
            return;
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        Plugin::Host& host = RequireHost();
        data_ = static_cast<T*>(host.Allocate(n * sizeof(T)));
        owner_ = &host;
    }

    void Release() noexcept
    {
        if (owner_ && data_)
            owner_->Free(data_);
        data_ = nullptr;
        owner_ = nullptr;
        rows_ = cols_ = 0;
    }

    T* data_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    // The host the block came from; null for borrowed or empty planes.
    Plugin::Host* owner_ = nullptr;
};

using BytePlane = Plane<unsigned char>;
using FloatPlane = Plane<float>;
using IntPlane = Plane<int>;

// Throws std::invalid_argument unless every plane has the extent of the first.
template <class A, class... B>
void RequireSameExtent(const Plane<A>& first, const Plane<B>&... rest)
{
    if (!(first.SameExtent(rest) && ...))
        throw std::invalid_argument("planes of different extents");
}

}  // namespace Effect
