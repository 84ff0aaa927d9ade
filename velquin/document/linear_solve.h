#pragma once

#include <cmath>
#include <utility>

// Solves the 3 x 3 system m[.][0..2] x = m[.][3] by elimination with pivoting; false when a
// pivot is not above tiny (the system is singular at the caller's scale). m is overwritten.
inline bool solve3(double m[3][4], double x[3], double tiny)
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        if (!(std::fabs(m[pivot][col]) > tiny))
            return false;
        for (int k = 0; k < 4; ++k)
            std::swap(m[col][k], m[pivot][k]);
        for (int row = 0; row < 3; ++row) {
            if (row == col)
                continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    for (int k = 0; k < 3; ++k)
        x[k] = m[k][3] / m[k][k];
    return true;
}
