#pragma once

#include <kodb/geometry/legacy/legacy_state.h>

#include <cstddef>

// The legacy matrix stack: a current transform from the coordinates of what is being drawn (nested block inserts,
// shapes) to world coordinates, with a lazily computed inverse, and the records saved before it. Each thread has
// its own stack, which its drawing of text and shapes pushes and pops.

/// Makes a state record the identity, its inverse valid.
KODB_API void initStructTransform(kodb::LegacyTransform* state);
/// The thread's current record.
KODB_API kodb::LegacyTransform& mp_state();
/// How many records the thread's stack holds saved.
KODB_API std::size_t mp_depth();

/// Saves the state, then current = current · m (m applied first).
KODB_API void mp_push(const flagmat* m);
/// Restores the last saved record: 1, or 0 with nothing changed when none is saved.
KODB_API int mp_pop();
/// Saves the state, then makes m the current matrix.
KODB_API void mp_set(const flagmat* m);
/// 0 saves the state and makes the current matrix the identity; any other flag is mp_pop.
KODB_API void mp_switch(int flag);
/// The transform that puts base onto insertion, scaled, turned to the axes and slanted by the angle (each may be
/// null).
KODB_API std::uint16_t mp_new_mat_guts(const double base[3], const double insertion[3], const double scale[3],
                                       const double axes[2][3], const double* angle, flagmat* m);
/// Multiplies that transform into the current one, without saving the state.
KODB_API void mp_new(const double base[3], const double insertion[3], const double scale[3], const double axes[2][3],
                     const double* angle);
/// The same operation under the name that the procedural interface exports.
KODB_API void mp_new_mat(const double base[3], const double insertion[3], const double scale[3],
                         const double axes[2][3], const double* angle);
/// A world point and a world direction into the current coordinates.
KODB_API void cvwtm(const double in[3], double out[3]);
KODB_API void cvwtmv(const double in[3], double out[3]);
/// A direction of the current coordinates into world coordinates.
KODB_API void cvmtwv(const double in[3], double out[3]);
/// The scale of the current transform as seen in the current viewport.
KODB_API double getsfac();
/// Ends the drawing of a shape: restores the transform that was current before it.
KODB_API void shpunset();
