/*
 * Creates, links, queries and erases the nodes of a dimension system, which owns them while
 * callers hold plain pointers. Creation checks its input before adding a node, so a refused call
 * returns null and leaves the lists as they were. Erasing has two phases: a node and everything
 * that depends on it are first flagged, with the application told about the dependents, and only
 * then does collect() free what is flagged. The cascades walk the system's lists recursively, so
 * nothing may be removed from those lists before the outermost erase has finished.
 */
#include "parametric/constraints/solver/kit_system.h"

#include <algorithm>

using namespace kodb::constraints;

// Frees the flagged nodes, so it must run after a cascade and never inside one: removing elements
// there would invalidate the loops still walking these lists.
void DCM_dimension_system::collect()
{
    auto gone = [](const auto& node) { return node->erased; };
    std::erase_if(parameters, gone);
    std::erase_if(dimensions, gone);
    std::erase_if(geometries, gone);
    // Records of the last evaluation name nodes that may be gone now.
    undo = EvaluationRecord{};
}

DCM_dimension_system* DCM_create_dimension_system(double linearResolution, double size)
{
    auto* system = new DCM_dimension_system;
    // Zero, negative and NaN arguments all fail the comparison and get the default.
    system->resolution = linearResolution > 0.0 ? linearResolution : 1e-8;
    system->size = size > 0.0 ? size : 1000.0;
    return system;
}

void DCM_delete_dimension_system(DCM_dimension_system* system)
{
    // Node pointers handed out earlier end with the system that owns the nodes.
    delete system;
}

// Hands out a copy. Changing the copy has no effect until it is passed to
// DCM_register_frustum_functions, which replaces the whole table; reading it first keeps the
// entries that are not meant to change.
void DCM_enquire_frustum_functions(DCM_dimension_system* system, DCM_frustum_functions* table)
{
    if (system != nullptr && table != nullptr)
        *table = system->functions;
}

void DCM_register_frustum_functions(DCM_dimension_system* system, const DCM_frustum_functions* table)
{
    if (system != nullptr && table != nullptr)
        system->functions = *table;
}

namespace {

// Splines are left out because they need degree, knots and control points, which only
// DCM_add_spline_g takes.
bool knownGeometryType(int type)
{
    return type == DCM_POINT || type == DCM_LINE || type == DCM_CIRCLE || type == DCM_ELLIPSE || type == DCM_SET ||
           type == DCM_SCALABLE_SET;
}

DCM_g_node* newGeometry(DCM_dimension_system& system, void* ag, int type)
{
    auto node = std::make_unique<DCM_g_node>();
    node->application = ag;
    node->type = type;
    node->order = system.nextOrder++;
    // The plain pointer is taken before ownership moves into the list. It stays valid as the list
    // grows, since the list stores pointers and the node itself does not move.
    DCM_g_node* raw = node.get();
    system.geometries.push_back(std::move(node));
    return raw;
}

// Also turns away a node of another system, because the search compares addresses within this
// system's own list.
bool live(const DCM_dimension_system& system, const DCM_g_node* g)
{
    if (g == nullptr || g->erased)
        return false;
    return std::any_of(system.geometries.begin(), system.geometries.end(),
                       [g](const auto& node) { return node.get() == g; });
}

/// A dimension node of the type that the application's dimension reports, when that type suits the geometry.
template <typename Node>
Node* newDimension(DCM_dimension_system* system, void* ad, std::vector<DCM_g_node*> geometries, bool radius)
{
    if (system == nullptr)
        return nullptr;
    std::vector<int> types;
    for (DCM_g_node* g : geometries) {
        if (!live(*system, g))
            return nullptr;
        types.push_back(g->type);
    }
    // The application is asked only once all geometries have passed. The reported type serves the
    // check alone and is not stored in the node here.
    const int type = callSlot<IntFn>(*system, DCM_DIMENSION_TYPE, -1, ad);
    if (!dimensionSuits(type, types, radius))
        return nullptr;
    auto node = std::make_unique<Node>();
    node->application = ad;
    node->order = system->nextOrder++;
    node->radius = radius;
    node->geometries = std::move(geometries);
    Node* raw = node.get();
    system->dimensions.push_back(std::move(node));
    return raw;
}

void tellErased(const DCM_dimension_system& system, void* application)
{
    callVoidSlot<ErasedFn>(system, DCM_ERASED_NODE, application);
}

// `tell` is false for the node the application itself asked to erase, while nodes that fall with
// it are always reported.
void eraseParameter(DCM_dimension_system& system, DCM_p_node& p, bool tell)
{
    if (p.erased)
        return;
    // Flagged before the cascade goes on, so that a path leading back here stops at the test above
    // and nothing is reported twice.
    p.erased = true;
    if (tell)
        tellErased(system, p.application);
    // Dimensions over p1 or p2 can be flagged directly, without eraseDimension, as no parameter
    // depends on them: a parameter needs a dimension that lists its curve, and DCM_add_dp leaves
    // the geometry list empty.
    for (const auto& d : system.dimensions)
        if (!d->erased && (d->p1 == &p || d->p2 == &p)) {
            d->erased = true;
            tellErased(system, d->application);
        }
}

void eraseDimension(DCM_dimension_system& system, DCM_d_node& d, bool tell)
{
    if (d.erased)
        return;
    d.erased = true;
    if (tell)
        tellErased(system, d.application);
    // Parameters go with the dimension they were made for. If d has parameter p, and e equates p
    // with q, erasing d reports p and then e, while q stays.
    for (const auto& p : system.parameters)
        if (p->dimension == &d)
            eraseParameter(system, *p, true);
}

} // namespace

DCM_g_node* DCM_add_g(DCM_dimension_system* system, void* ag)
{
    if (system == nullptr)
        return nullptr;
    const int type = callSlot<IdentifyFn>(*system, DCM_G_IDENTIFY, -1, ag);
    if (!knownGeometryType(type))
        return nullptr;
    return newGeometry(*system, ag, type);
}

DCM_g_node* DCM_add_spline_g(DCM_dimension_system* system, void* ag, const DCM_bs_data* data)
{
    if (system == nullptr || data == nullptr)
        return nullptr;
    // The mask says which fields the caller filled in, so a field is used only when its bit is
    // set. Periodicity and rationality are optional and default to off.
    constexpr int kNeeded = DCM_BS_DEGREE | DCM_BS_CP_N | DCM_BS_CP_G_NODES | DCM_BS_KNOT_VECTOR;
    if ((data->data_mask & kNeeded) != kNeeded || data->degree < 1 || data->degree > 15 || data->cp_n <= data->degree ||
        data->cp_g_nodes == nullptr || data->knot_vector == nullptr)
        return nullptr;
    auto spline = std::make_unique<SplineData>();
    spline->degree = data->degree;
    spline->periodic = (data->data_mask & DCM_BS_PERIODICITY) != 0 && data->periodicity == DCM_BS_PERIODICITY_PER;
    spline->rational = (data->data_mask & DCM_BS_RATIONALITY) != 0 && data->rationality == DCM_BS_RATIONALITY_RAT;
    for (int i = 0; i < data->cp_n; ++i) {
        DCM_g_node* cp = data->cp_g_nodes[i];
        if (!live(*system, cp) || cp->type != DCM_POINT)
            return nullptr;
        spline->controlPoints.push_back(cp);
    }
    // A spline has control points + degree + 1 knots: 4 points of degree 3 need 8. The caller's
    // array must hold that many, and they are copied.
    const int knots = data->cp_n + data->degree + 1;
    spline->knots.assign(data->knot_vector, data->knot_vector + knots);
    // Knots may repeat but not decrease, and the usable range from knots[degree] to knots[cp_n]
    // must not be empty. For a cubic with 4 points and knots 0, 0, 0, 0, 1, 1, 1, 1 it runs from 0
    // to 1.
    if (!std::is_sorted(spline->knots.begin(), spline->knots.end()) ||
        spline->knots[static_cast<std::size_t>(data->degree)] >= spline->knots[static_cast<std::size_t>(data->cp_n)])
        return nullptr;
    if (spline->rational) {
        if ((data->data_mask & DCM_BS_WEIGHTS) == 0 || data->cp_weights == nullptr)
            return nullptr;
        spline->weights.assign(data->cp_weights, data->cp_weights + data->cp_n);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // weights.
        if (std::any_of(spline->weights.begin(), spline->weights.end(), [](double w) { return !(w > 0.0); }))
            return nullptr;
    }
    // Added last, after the final check, so a refused spline leaves no half-built node behind.
    DCM_g_node* node = newGeometry(*system, ag, DCM_SPLINE);
    node->spline = std::move(spline);
    return node;
}

DCM_d_node* DCM_add_d(DCM_dimension_system* system, void* ad, DCM_g_node* g1, DCM_g_node* g2)
{
    return newDimension<DCM_d_node>(system, ad, {g1, g2}, false);
}

DCM_d_node* DCM_add_d3(DCM_dimension_system* system, void* ad, DCM_g_node* g1, DCM_g_node* g2, DCM_g_node* g3)
{
    return newDimension<DCM_d_node>(system, ad, {g1, g2, g3}, false);
}

DCM_d_node* DCM_add_d4(DCM_dimension_system* system, void* ad, DCM_g_node* g1, DCM_g_node* g2, DCM_g_node* g3,
                       DCM_g_node* g4)
{
    return newDimension<DCM_d_node>(system, ad, {g1, g2, g3, g4}, false);
}

DCM_r_node* DCM_add_r(DCM_dimension_system* system, void* ad, DCM_g_node* g)
{
    return newDimension<DCM_r_node>(system, ad, {g}, true);
}

DCM_d_node* DCM_dimension_of_radius(DCM_r_node* r)
{
    return r;
}

DCM_r_node* DCM_radius_of_dimension(DCM_d_node* d)
{
    // The downcast holds because the radius flag is set only by DCM_add_r, which creates the node
    // as a DCM_r_node.
    return d != nullptr && d->radius ? static_cast<DCM_r_node*>(d) : nullptr;
}

DCM_p_node* DCM_parameter_node(DCM_dimension_system* system, void* ap, DCM_g_node* curve, DCM_d_node* dimension)
{
    if (system == nullptr || !live(*system, curve) || dimension == nullptr || dimension->erased)
        return nullptr;
    if (curve->type != DCM_LINE && curve->type != DCM_CIRCLE && curve->type != DCM_ELLIPSE && curve->type != DCM_SPLINE)
        return nullptr;
    // The curve must be one of the dimension's own geometries. Erasing the curve therefore takes
    // the dimension and its parameters too.
    if (std::find(dimension->geometries.begin(), dimension->geometries.end(), curve) == dimension->geometries.end())
        return nullptr;
    auto node = std::make_unique<DCM_p_node>();
    node->application = ap;
    node->order = system->nextOrder++;
    node->curve = curve;
    node->dimension = dimension;
    DCM_p_node* raw = node.get();
    system->parameters.push_back(std::move(node));
    return raw;
}

// Links two parameters rather than geometries, so the geometry list stays empty, dimensionSuits is
// not consulted, and DCM_get_d_of_g does not report the node.
DCM_d_node* DCM_add_dp(DCM_dimension_system* system, void* ad, DCM_p_node* p1, DCM_p_node* p2)
{
    if (system == nullptr || p1 == nullptr || p2 == nullptr || p1 == p2 || p1->erased || p2->erased)
        return nullptr;
    if (callSlot<IntFn>(*system, DCM_DIMENSION_TYPE, -1, ad) != DCM_EQUAL_PARAMETER)
        return nullptr;
    auto node = std::make_unique<DCM_d_node>();
    node->application = ad;
    node->order = system->nextOrder++;
    node->p1 = p1;
    node->p2 = p2;
    DCM_d_node* raw = node.get();
    system->dimensions.push_back(std::move(node));
    return raw;
}

void DCM_move_to_set(DCM_dimension_system* system, DCM_g_node* member, DCM_g_node* set)
{
    if (system == nullptr || !live(*system, member) || !live(*system, set) || member == set)
        return;
    if (set->type != DCM_SET && set->type != DCM_SCALABLE_SET)
        return;
    // Replaces any earlier set, so a member belongs to one set at a time.
    member->set = set;
}

namespace {

// Flags the geometry first, then its dimensions, its parameters and the splines built on it.
// Recursion through the same list works because nodes are only flagged here, not removed.
void eraseGeometry(DCM_dimension_system& system, DCM_g_node& g, bool tell)
{
    if (g.erased)
        return;
    g.erased = true;
    if (tell)
        tellErased(system, g.application);
    for (const auto& d : system.dimensions)
        if (!d->erased && std::find(d->geometries.begin(), d->geometries.end(), &g) != d->geometries.end())
            eraseDimension(system, *d, true);
    // Parameters that already went with their dimension return at once from eraseParameter and are
    // not reported again.
    for (const auto& p : system.parameters)
        if (p->curve == &g)
            eraseParameter(system, *p, true);
    // Members go free; splines over the point go with it.
    for (const auto& other : system.geometries) {
        if (other->set == &g)
            other->set = nullptr;
        // A spline cannot do without one of its control points, so it is erased in full, with its
        // own dimensions and parameters. The other control points remain.
        if (other->spline != nullptr &&
            std::find(other->spline->controlPoints.begin(), other->spline->controlPoints.end(), &g) !=
                other->spline->controlPoints.end())
            eraseGeometry(system, *other, true);
    }
}

} // namespace

void DCM_erase_g(DCM_dimension_system* system, DCM_g_node* g)
{
    if (system == nullptr || !live(*system, g))
        return;
    // The caller knows about this node, so only its dependents are reported. They are freed by the
    // collect() that follows, which makes the application's pointers to them invalid as well.
    eraseGeometry(*system, *g, false);
    system->collect();
}

void DCM_erase_d(DCM_dimension_system* system, DCM_d_node* d)
{
    if (system == nullptr || d == nullptr || d->erased)
        return;
    eraseDimension(*system, *d, false);
    system->collect();
}

void DCM_erase_r(DCM_dimension_system* system, DCM_r_node* r)
{
    DCM_erase_d(system, r);
}

void DCM_erase_p(DCM_dimension_system* system, DCM_p_node* p)
{
    if (system == nullptr || p == nullptr || p->erased)
        return;
    eraseParameter(*system, *p, false);
    system->collect();
}

// Toggles: a second call frees the geometry again.
void DCM_fix(DCM_dimension_system* system, DCM_g_node* g)
{
    if (system != nullptr && live(*system, g))
        g->fixed = !g->fixed;
}

void DCM_fix_p(DCM_dimension_system* system, DCM_p_node* p)
{
    if (system != nullptr && p != nullptr && !p->erased)
        p->fixed = !p->fixed;
}

int DCM_status_g(DCM_dimension_system* system, DCM_g_node* g)
{
    // Returns the stored status; nothing is solved or updated here.
    return system != nullptr && g != nullptr && !g->erased ? g->status : G_UNKNOWN;
}

int DCM_status_d(DCM_dimension_system* system, DCM_d_node* d)
{
    return system != nullptr && d != nullptr && !d->erased ? d->status : D_UNKNOWN;
}

int DCM_status_r(DCM_dimension_system* system, DCM_r_node* r)
{
    return DCM_status_d(system, r);
}

int DCM_check_dimension(DCM_dimension_system* system, void* ad, int count, DCM_g_node* const* geometries)
{
    if (system == nullptr || count < 1 || count > 4 || geometries == nullptr)
        return DCM_CHECK_NOT_POSSIBLE;
    std::vector<int> types;
    for (int i = 0; i < count; ++i) {
        if (!live(*system, geometries[i]))
            return DCM_CHECK_NOT_POSSIBLE;
        types.push_back(geometries[i]->type);
    }
    const int type = callSlot<IntFn>(*system, DCM_DIMENSION_TYPE, -1, ad);
    // Applies the same tests as adding the dimension, but creates nothing. A single geometry is
    // checked as a radius, matching DCM_add_r.
    return dimensionSuits(type, types, count == 1) ? DCM_CHECK_POSSIBLE : DCM_CHECK_NOT_POSSIBLE;
}

// Returns the number of dimensions and radii together, counted even when their arrays are null, so
// a first call with null arrays gives an upper bound for sizing both. Parameters are written out
// but not counted. No array length is passed, so each must be large enough.
int DCM_get_d_of_g(DCM_dimension_system* system, DCM_g_node* g, DCM_d_node** dimensions, DCM_r_node** radii,
                   DCM_p_node** parameters)
{
    if (system == nullptr || !live(*system, g))
        return 0;
    int count = 0;
    int d = 0;
    int r = 0;
    for (const auto& node : system->dimensions) {
        if (node->erased || std::find(node->geometries.begin(), node->geometries.end(), g) == node->geometries.end())
            continue;
        ++count;
        if (node->radius && radii != nullptr)
            radii[r++] = static_cast<DCM_r_node*>(node.get());
        else if (!node->radius && dimensions != nullptr)
            dimensions[d++] = node.get();
    }
    if (parameters != nullptr) {
        int p = 0;
        for (const auto& node : system->parameters)
            if (!node->erased && node->curve == g)
                parameters[p++] = node.get();
    }
    return count;
}

// Both limits are 0 when the node is not a live spline, and a null output is skipped.
void DCM_spline_parameter_limits(DCM_dimension_system* system, DCM_g_node* spline, double* start, double* end)
{
    double s = 0.0;
    double e = 0.0;
    if (system != nullptr && live(*system, spline) && spline->spline != nullptr) {
        const SplineData& data = *spline->spline;
        const std::size_t p = static_cast<std::size_t>(data.degree);
        const std::size_t n = data.controlPoints.size();
        if (data.knots.size() >= n + p + 1) {
            // The curve is defined from knots[degree] to knots[n]. For degree 2 with 4 points and
            // knots 0, 0, 0, 1, 2, 2, 2 these are knots[2] = 0 and knots[4] = 2.
            s = data.knots[p];
            e = data.knots[n];
        }
    }
    if (start != nullptr)
        *start = s;
    if (end != nullptr)
        *end = e;
}
