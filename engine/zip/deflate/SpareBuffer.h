// One work buffer of a fixed size kept per thread between items: a fresh
// allocation for every item of a folder of small files costs more than
// coding them. Each use site declares its own spare.
#pragma once
#include <cstddef>
#include <memory>

namespace codec {

template <typename T>
std::unique_ptr<T[]> TakeSpare(std::unique_ptr<T[]>& spare, size_t count) {
    if (spare) return std::move(spare);
    return std::unique_ptr<T[]>(new T[count]);
}

template <typename T>
void GiveBack(std::unique_ptr<T[]>& spare, std::unique_ptr<T[]>& buffer) {
    if (!spare) spare = std::move(buffer);
}

}  // namespace codec
