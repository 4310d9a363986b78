#include <kodb/geometry/legacy/matrix_stack.h>

#include "foundation/basics/thread_own.h"
#include "geometry/legacy/shape_context.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kInverseValid = 1;

// Thread rule for this file: the matrix stack is each thread's own (foundation/basics/thread_own.h): a drawing of
// text or shapes pushes and pops it within its own work, on its own thread.
struct MatrixStack
{
    MatrixStack() { initStructTransform(&current); }

    kodb::LegacyTransform current;
    /// The records saved, last on top.
    std::vector<kodb::LegacyTransform> saved;
};

MatrixStack& matrixStack()
{
    return kodb::ThreadOwn<MatrixStack>::get();
}

void saveState()
{
    MatrixStack& stack = matrixStack();
    stack.saved.push_back(stack.current);
}

void invalidateInverse()
{
    mp_state().validity &= ~kInverseValid;
}

const flagmat& currentInverse()
{
    kodb::LegacyTransform& state = mp_state();
    if (!(state.validity & kInverseValid)) {
        invmat(&state.inverse, &state.current);
        state.validity |= kInverseValid;
    }
    return state.inverse;
}

} // namespace

void initStructTransform(kodb::LegacyTransform* state)
{
    unimat(&state->current);
    unimat(&state->inverse);
    state->validity = kInverseValid;
}

kodb::LegacyTransform& mp_state()
{
    return matrixStack().current;
}

std::size_t mp_depth()
{
    return matrixStack().saved.size();
}

void mp_push(const flagmat* m)
{
    saveState();
    matxmat(&mp_state().current, m, &mp_state().current);
    invalidateInverse();
}

int mp_pop()
{
    MatrixStack& stack = matrixStack();
    if (stack.saved.empty())
        return 0;
    stack.current = stack.saved.back();
    stack.saved.pop_back();
    return 1;
}

void mp_set(const flagmat* m)
{
    saveState();
    mp_state().current = *m;
    invalidateInverse();
}

void mp_switch(int flag)
{
    if (flag != 0) {
        (void)mp_pop(); // an empty stack leaves the state as it is, which is all a switch back can do
        return;
    }
    saveState();
    unimat(&mp_state().current);
    invalidateInverse();
}

std::uint16_t mp_new_mat_guts(const double base[3], const double insertion[3], const double scale[3],
                              const double axes[2][3], const double* angle, flagmat* m)
{
    static const double zero[3] = {0.0, 0.0, 0.0};
    defmat(m, zero, scale, axes, angle);
    const double* from = base ? base : zero;
    const double* to = insertion ? insertion : zero;
    for (int row = 0; row < 3; ++row)
        m->m[row * 4 + 3] =
            to[row] - (m->m[row * 4] * from[0] + m->m[row * 4 + 1] * from[1] + m->m[row * 4 + 2] * from[2]);
    setflags(m);
    if (scale || angle)
        m->flags |= kodb::flagbits::kGeneralInverse;
    return m->flags;
}

void mp_new(const double base[3], const double insertion[3], const double scale[3], const double axes[2][3],
            const double* angle)
{
    flagmat m;
    mp_new_mat_guts(base, insertion, scale, axes, angle, &m);
    matxmat(&mp_state().current, &m, &mp_state().current);
    invalidateInverse();
}

void mp_new_mat(const double base[3], const double insertion[3], const double scale[3], const double axes[2][3],
                const double* angle)
{
    mp_new(base, insertion, scale, axes, angle);
}

void cvwtm(const double in[3], double out[3])
{
    vecxmat(out, in, &currentInverse(), kVecPoint);
}

void cvwtmv(const double in[3], double out[3])
{
    vecxmat(out, in, &currentInverse(), kVecDirection);
}

void cvmtwv(const double in[3], double out[3])
{
    const flagmat& current = mp_state().current;
    if (current.flags & kodb::flagbits::kElements)
        vecxmat(out, in, &current, kVecDirection);
    else
        std::memmove(out, in, 3 * sizeof(double));
}

double getsfac()
{
    const kodb::LegacyGeometryState& state = kodb::workingLegacyState();
    if (!state.hasViewportTransform)
        return 1.0;
    const flagmat& current = mp_state().current;
    if (!(state.viewportTransform.flags & kodb::flagbits::kLinear) && !(current.flags & kodb::flagbits::kLinear))
        return 1.0;
    flagmat t;
    matxmat(&t, &current, &state.viewportTransform);
    const double a = t.m[0], b = t.m[1], e = t.m[4], d = t.m[5];
    const double det = std::fabs(a * d - e * b);
    const double p = b * d + e * a;
    const double q = (a * a + b * b) - (e * e + d * d);
    if (std::fabs(p) < 1e-6 && std::fabs(q) < 1e-6)
        return std::sqrt(det);
    // An oblique or stretched view: the geometric mean of the two principal stretches, unless they are too far
    // apart to mean anything.
    const double s = a * a + b * b + e * e + d * d;
    const double r = std::sqrt(4.0 * p * p + q * q);
    const double lo = std::fabs(s - r), hi = s + r;
    if (hi > lo * 1e10)
        return 1.0;
    double k = hi / lo;
    if (k < 1.0)
        k = 1.0 / k;
    return std::sqrt(k * det);
}

void shpunset()
{
    (void)mp_pop(); // with nothing saved the shape drew in the transform that stays current
    kodb::endShapeContext();
}
