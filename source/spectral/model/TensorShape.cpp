/*
 * Derives a shape's float count as the product of its dimensions (1 when there are none) and a
 * readable form joined by " x ".
 */
#include "spectral/model/TensorShape.h"

namespace nn
{

int TensorShape::size() const noexcept
{
    int product = 1;
    for (int d : dims)
        product *= d;
    return product;
}

std::string TensorShape::toString() const
{
    if (dims.empty())
        return "scalar";

    std::string text;
    for (size_t i = 0; i < dims.size(); ++i)
        text += (i == 0 ? "" : " x ") + std::to_string (dims[i]);
    return text;
}

} // namespace nn
