// Where a dropped item comes to lie: the cells of square rings around a cell, nearest to a
// preferred direction first, and the first free cell among them.
#pragma once

#include <utility>
#include <vector>

#include "core/math/Matrix.h"

class Location;
class GameObject;

// The cells of the square ring of side size around (column, row), each once: for an odd size the
// ring spans column - size/2 .. column + size/2 (rows likewise), for an even size one less at the
// top end. The first cell is the ring cell the direction (flattened to y = 0) points at from the
// centre; then two walkers leave it along the ring in opposite senses, one step each in turn (the
// one toward higher columns or rows first), until they meet. False, nothing listed, for a size
// below 2 or a direction without x and z.
bool ListRingCells(int column, int row, int size, std::vector<std::pair<int, int>>& out, const Vector3& direction);

// A cell is free when it has walk triangles and no game object other than self stands on it. The
// cell under position when free, else the first free cell of the rings 1 .. rings around it
// (listed toward from - position, or toward +z without from or with from on the spot itself).
// The position then moves to the ground at the centre of that cell (a vertical ray against its
// walk triangles; kept when the ray misses). False, position unchanged, outside the grid or with
// no free cell.
bool FindFreeDropCell(Location& location, Vector3& position, int rings, const Vector3* from, const GameObject* self);
