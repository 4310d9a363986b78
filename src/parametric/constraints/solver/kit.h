#pragma once

// The 2D constraint kit: a dimension system holds geometry nodes (g-nodes), dimensions between them (d- and
// r-nodes) and parameter nodes on curves (p-nodes). The application hands each node a pointer of its own and the
// kit reads and changes the geometry only through the callbacks registered with the system, passing that pointer
// back. Geometry lives in the plane: the kit sees x and y only.
//
// The unknowns of a solve are the free parameters of the geometry; every dimension contributes residual
// equations. Solving is a trust-region Newton method (dog-leg steps, Levenberg-Marquardt when they stall) that
// starts where the geometry stands, so an under-defined system takes the solution nearest to it. The rank of the
// Jacobian (a QR factorisation with column pivoting, the dimensions taken in the order they were added) tells
// which geometry is well or under defined and which dimensions are redundant or inconsistent.

#include <cstdint>

struct DCM_dimension_system;
struct DCM_g_node;
struct DCM_d_node;
struct DCM_r_node;
struct DCM_p_node;

/// Geometry types, as the identify callback answers them.
enum DCM_g_type : int {
    DCM_POINT = 0,
    DCM_LINE = 1,
    DCM_CIRCLE = 2,
    DCM_ELLIPSE = 3,
    DCM_SPLINE = 5,
    DCM_SCALABLE_SET = 6,
    DCM_SET = 7,
};

/// Dimension types, as the dimension type callback answers them.
enum DCM_d_type : int {
    DCM_DISTANCE = 0,
    DCM_ANGLE = 1,
    DCM_CONCENTRIC = 2,
    DCM_RADIUS = 3,
    DCM_PARALLEL = 4,
    DCM_PERPENDICULAR = 5,
    DCM_COINCIDENT = 6,
    DCM_TANGENT = 7,
    DCM_SYMMETRIC = 9,
    DCM_MAJOR_RADIUS = 10,
    DCM_MINOR_RADIUS = 11,
    DCM_EQUAL_RADIUS = 12,
    DCM_EQUAL_DISTANCE = 13,
    DCM_MIDPOINT = 14,
    DCM_EQUAL_PARAMETER = 17,
    DCM_NORMAL = 18,
    DCM_EQUAL_CURVATURE = 20,
};

/// Geometry statuses. 5 marks geometry of a solve that the abort callback stopped; 6 to 8 tell inconsistencies
/// apart: 6 the geometry carries an inconsistent dimension, 7 it shares its part of the system with one, 8 the
/// solve of its part did not converge; 9 the geometry was left where it stood because its part failed.
enum DCM_g_status : int {
    G_UNKNOWN = 0,
    G_FIXED = 1,
    G_FROZEN = 2,
    G_OVER_DEFINED = 3,
    G_NON_ALGEBRAIC = 4,
    G_NOT_CONSISTENT = 5,
    G_NOT_CONSISTENT_DIMENSIONS = 6,
    G_NOT_CONSISTENT_OTHER = 7,
    G_NOT_CONSISTENT_UNKNOWN = 8,
    G_NOT_CHANGED = 9,
    G_WELL_DEFINED = 10,
    G_UNDER_DEFINED = 11,
};

/// Dimension statuses; 5 to 9 as for geometry, 9 a dimension of a failed part that is not itself to blame.
enum DCM_d_status : int {
    D_UNKNOWN = 0,
    D_BETWEEN_FIXED = 1,
    D_BETWEEN_SET_MEMBERS = 2,
    D_OVER_DEFINED = 3,
    D_NON_ALGEBRAIC = 4,
    D_NOT_CONSISTENT = 5,
    D_NOT_CONSISTENT_DIMENSIONS = 6,
    D_NOT_CONSISTENT_OTHER = 7,
    D_NOT_CONSISTENT_UNKNOWN = 8,
    D_NOT_SOLVED = 9,
    D_NOT_CHANGED = 10,
    D_SOLVED = 11,
};

enum DCM_check_result : int {
    DCM_CHECK_POSSIBLE = 0,
    DCM_CHECK_SATISFIED = 1,
    DCM_CHECK_NOT_POSSIBLE = 2,
};

enum DCM_drag_type : int {
    DCM_DT_GENERAL = 0,
    DCM_DT_RADIUS = 2,
    DCM_DT_MAJOR_RADIUS = 3,
    DCM_DT_MINOR_RADIUS = 4,
};

enum DCM_drag_result : int {
    DCM_DRAG_SOLVED = 0,
    DCM_DRAG_FAILED = 1,
};

enum DCM_undo_mode : int {
    DCM_UNDO_TO_PREVIOUS = 1,
};

/// Answers of the directed distance callback.
enum DCM_directed_type : int {
    DCM_NOT_DIRECTED = 0,
    DCM_FIXED_DIRECTION = 1,
    DCM_PERPENDICULAR_TO_LINE = 2,
    DCM_PARALLEL_TO_LINE = 3,
};

/// Answers of the dimension point callback.
enum DCM_help_point : int {
    DCM_HELP_POINT_NONE = 0,
    DCM_HELP_POINT_GIVEN = 1,
    DCM_HELP_POINT_WANTED = 2,
};

/// Answers of the tangent alignment callback.
enum DCM_alignment : int {
    DCM_ALIGNMENT_OPPOSED = 0,
    DCM_ALIGNMENT_ALIGNED = 1,
    DCM_ALIGNMENT_FREE = 2,
    DCM_ALIGNMENT_UNKNOWN = 3,
};

// B-spline description for DCM_add_spline_g. The mask says which fields are given.
enum DCM_bs_field : int {
    DCM_BS_RIGIDITY = 1,
    DCM_BS_PERIODICITY = 2,
    DCM_BS_RATIONALITY = 4,
    DCM_BS_DEGREE = 64,
    DCM_BS_CP_N = 128,
    DCM_BS_CP_G_NODES = 256,
    DCM_BS_KNOT_VECTOR = 512,
    DCM_BS_WEIGHTS = 2048,
};

enum DCM_bs_value : int {
    DCM_BS_PERIODICITY_NON_PER = 0,
    DCM_BS_PERIODICITY_PER = 1,
    DCM_BS_RATIONALITY_NON_RAT = 0,
    DCM_BS_RATIONALITY_RAT = 1,
    DCM_BS_RIGIDITY_FLEXIBLE = 2,
};

struct DCM_bs_data
{
    int data_mask = 0;
    int rigidity = DCM_BS_RIGIDITY_FLEXIBLE;
    int periodicity = DCM_BS_PERIODICITY_NON_PER;
    int rationality = DCM_BS_RATIONALITY_NON_RAT;
    int degree = 0;
    int cp_n = 0;
    DCM_g_node** cp_g_nodes = nullptr;   // cp_n points, the control points in order
    const double* knot_vector = nullptr; // cp_n + degree + 1 knots
    const double* cp_weights = nullptr;  // cp_n weights when rational
};

// The callback table. Slot numbers are fixed; the application fills the ones it answers. Each slot holds a
// function of the type named beside its number; the kit casts it back before calling.
constexpr int DCM_FRUSTUM_SLOTS = 87;
using DCM_frustum_function = void (*)();
struct DCM_frustum_functions
{
    DCM_frustum_function slot[DCM_FRUSTUM_SLOTS] = {};
};

enum DCM_frustum_slot : int {
    DCM_G_IDENTIFY = 0,                   // int (void* ag)
    DCM_POINT_POINT = 1,                  // void (double out[2], void* ag)
    DCM_LINE_POINT = 2,                   // void (double out[2], void* ag)
    DCM_LINE_DIRECTION = 3,               // void (double out[2], void* ag)
    DCM_CIRCLE_CENTER = 4,                // void (double out[2], void* ag)
    DCM_CIRCLE_RADIUS = 5,                // double (void* ag)
    DCM_ELLIPSE_CENTER = 6,               // void (double out[2], void* ag)
    DCM_ELLIPSE_DIRECTION = 7,            // void (double out[2], void* ag)
    DCM_ELLIPSE_MAJOR_RADIUS = 8,         // double (void* ag)
    DCM_ELLIPSE_MINOR_RADIUS = 9,         // double (void* ag)
    DCM_G_TRANSFORM_BIAS = 12,            // int (void* ag): 2 keeps the geometry's shape while dragging
    DCM_DIMENSION_TYPE = 13,              // int (void* ad)
    DCM_DIMENSION_VALUE = 14,             // double (void* ad)
    DCM_DIMENSION_POINT = 15,             // int (double out[2], void* ad, void* ag)
    DCM_DIMENSION_POINT_UPDATE = 16,      // void (const double point[2], void* ad, void* ag)
    DCM_DIRECTED_DISTANCE = 19,           // int (double direction[2], DCM_g_node** line, void* ad)
    DCM_EQUAL_DERIVATIVE_ALIGNMENT = 22,  // int (void* ad)
    DCM_TANGENT_ALIGNMENT = 23,           // int (void* ad)
    DCM_TRANSFORM = 25,                   // void (const double transform[6], void* ag)
    DCM_SET_RADIUS = 27,                  // void (double radius, void* ag)
    DCM_SET_MAJOR_RADIUS = 28,            // void (double radius, void* ag)
    DCM_SET_MINOR_RADIUS = 29,            // void (double radius, void* ag)
    DCM_DIMENSION_PARAMETER = 46,         // double (void* ad, void* ag)
    DCM_DIMENSION_PARAMETER_UPDATE = 48,  // void (double value, void* ad, void* ag)
    DCM_ELLIPSE_DIMENSION_PARAMETER = 50, // int (double* out, void* ad, void* ag): 0 given, 1 none
    DCM_SPLINE_CHANGED = 53,              // void (void* ag)
    DCM_SPLINE_STATUS = 54,               // void (int status, void* ag)
    DCM_ABORT = 84,                       // int (): not 0 stops the solve
    DCM_ERASED_NODE = 85,                 // void (void* application)
    DCM_DEBUG_MESSAGE = 86,               // void (const char* text)
};

/// A dimension system; `linearResolution` is the precision to which dimensions hold, `size` the extent of the
/// model, by which angles are weighed against lengths.
DCM_dimension_system* DCM_create_dimension_system(double linearResolution, double size);
void DCM_delete_dimension_system(DCM_dimension_system* system);

void DCM_enquire_frustum_functions(DCM_dimension_system* system, DCM_frustum_functions* table);
void DCM_register_frustum_functions(DCM_dimension_system* system, const DCM_frustum_functions* table);

/// Adds geometry; null when the identify callback gives a type the kit does not know.
DCM_g_node* DCM_add_g(DCM_dimension_system* system, void* ag);
/// Adds a spline over control points that are already point g-nodes; null when the data is unusable.
DCM_g_node* DCM_add_spline_g(DCM_dimension_system* system, void* ag, const DCM_bs_data* data);

/// Dimensions between two, three or four geometries; null when their type does not suit the geometry.
DCM_d_node* DCM_add_d(DCM_dimension_system* system, void* ad, DCM_g_node* g1, DCM_g_node* g2);
DCM_d_node* DCM_add_d3(DCM_dimension_system* system, void* ad, DCM_g_node* g1, DCM_g_node* g2, DCM_g_node* g3);
DCM_d_node* DCM_add_d4(DCM_dimension_system* system, void* ad, DCM_g_node* g1, DCM_g_node* g2, DCM_g_node* g3,
                       DCM_g_node* g4);
/// A radius of one circle or ellipse.
DCM_r_node* DCM_add_r(DCM_dimension_system* system, void* ad, DCM_g_node* g);
/// A radius is a dimension of one geometry: the two handles convert into each other (null stays null; a dimension
/// that is no radius gives null).
DCM_d_node* DCM_dimension_of_radius(DCM_r_node* r);
DCM_r_node* DCM_radius_of_dimension(DCM_d_node* d);
/// A parameter on a curve for one dimension on it (where on a spline or an ellipse the dimension acts).
DCM_p_node* DCM_parameter_node(DCM_dimension_system* system, void* ap, DCM_g_node* curve, DCM_d_node* dimension);
/// A dimension between two parameter nodes (they keep one value).
DCM_d_node* DCM_add_dp(DCM_dimension_system* system, void* ad, DCM_p_node* p1, DCM_p_node* p2);
/// Makes the geometry a member of a set: it moves with the set from now on.
void DCM_move_to_set(DCM_dimension_system* system, DCM_g_node* member, DCM_g_node* set);

void DCM_erase_g(DCM_dimension_system* system, DCM_g_node* g);
void DCM_erase_d(DCM_dimension_system* system, DCM_d_node* d);
void DCM_erase_r(DCM_dimension_system* system, DCM_r_node* r);
void DCM_erase_p(DCM_dimension_system* system, DCM_p_node* p);

/// Toggles whether the geometry (parameter) is fixed: a second call releases it.
void DCM_fix(DCM_dimension_system* system, DCM_g_node* g);
void DCM_fix_p(DCM_dimension_system* system, DCM_p_node* p);

int DCM_status_g(DCM_dimension_system* system, DCM_g_node* g);
int DCM_status_d(DCM_dimension_system* system, DCM_d_node* d);
int DCM_status_r(DCM_dimension_system* system, DCM_r_node* r);

/// Whether a dimension of the type that `ad` reports could join these geometries (count 1 for a radius).
int DCM_check_dimension(DCM_dimension_system* system, void* ad, int count, DCM_g_node* const* geometries);

/// A full solve from where the geometry stands. `count` and `geometries` name geometry to solve alone (0: all);
/// `report` not 0 hands changes to the transform and radius callbacks.
int DCM_evaluate(DCM_dimension_system* system, int count, DCM_g_node* const* geometries, int report);
/// An incremental solve. `trial` not 0 reports nothing; `keepUndo` not 0 keeps the state before it, so that
/// DCM_undo_evaluation can go back. Answers the number of dimensions that do not hold.
int DCM_re_evaluate(DCM_dimension_system* system, int count, DCM_g_node* const* geometries, int trial, int keepUndo);
/// Goes back to the state before the last evaluation, reporting the geometry back where it was reported moved.
void DCM_undo_evaluation(DCM_dimension_system* system, int mode);
/// Starts a drag: the geometry as it stands is its initial state.
void DCM_reset(DCM_dimension_system* system, int mode);
/// One drag sample: each listed geometry is moved by its transform (xx, xy, tx, yx, yy, ty, 0, 0, 1) or, for the
/// radius types, to its value; everything else stays as still as the dimensions allow.
void DCM_dynamic_evaluateg(DCM_dimension_system* system, int count, DCM_g_node* const* geometries,
                           const double (*transforms)[9], const double* values, const int* types, int* result);
/// The rigid transform of the geometry since the drag began, and how much its radii grew (r1 major, r2 minor).
void DCM_enquire_transform_from_initial(DCM_dimension_system* system, DCM_g_node* g, double transform[6], double* r1,
                                        double* r2);
/// The number of dimensions on the geometry; the lists, when given, receive them.
int DCM_get_d_of_g(DCM_dimension_system* system, DCM_g_node* g, DCM_d_node** dimensions, DCM_r_node** radii,
                   DCM_p_node** parameters);
/// The parameter range of a spline.
void DCM_spline_parameter_limits(DCM_dimension_system* system, DCM_g_node* spline, double* start, double* end);
