# The peer of bench/bench_rocks.cpp in Godot 3: a scene like the climb's, built in code: 13 wall
# segments of two boxes each moved down every physics step and recycled above the highest, a
# kinematic hero with an area beside it, four labels updated every frame, and ROCKS rigid bodies
# (circles, no gravity) falling in lanes of their own and put back at the top below the screen.
# Runs FRAMES frames of 1/60 s (--fixed-fps 60; physics at 50 steps a second, as the game's),
# then quits. Usage:
#   godot3-server --path bench/godot --fixed-fps 60 -s rocks.gd ROCKS FRAMES
extends SceneTree

var rocks = []
var walls = []
var labels = []
var frames = 0
var limit = 600
var hero

func _init():
	var args = OS.get_cmdline_args()
	var n = 24
	for i in range(args.size()):
		if args[i] == "rocks.gd" and i + 2 < args.size():
			n = int(args[i + 1])
			limit = int(args[i + 2])
	var world = Node2D.new()
	root.add_child(world)
	for s in range(13):
		var seg = Node2D.new()
		seg.position = Vector2(0, -100 + s * 10)
		for side in [-1, 1]:
			var box = StaticBody2D.new()
			var shape = CollisionShape2D.new()
			shape.shape = RectangleShape2D.new()
			shape.shape.extents = Vector2(1.6, 5)
			box.add_child(shape)
			box.position = Vector2(side * 3.125, 0)
			seg.add_child(box)
		world.add_child(seg)
		walls.append(seg)
	hero = KinematicBody2D.new()
	var hs = CollisionShape2D.new()
	hs.shape = RectangleShape2D.new()
	hs.shape.extents = Vector2(0.28, 0.33)
	hero.add_child(hs)
	var area = Area2D.new()
	var ashape = CollisionShape2D.new()
	ashape.shape = RectangleShape2D.new()
	ashape.shape.extents = Vector2(0.14, 0.15)
	area.add_child(ashape)
	area.position = Vector2(0.3, 0.2)
	hero.add_child(area)
	hero.position = Vector2(1.3, -2)
	world.add_child(hero)
	for i in range(n):
		var r = RigidBody2D.new()
		r.gravity_scale = 0
		r.mode = RigidBody2D.MODE_CHARACTER
		var cs = CollisionShape2D.new()
		cs.shape = CircleShape2D.new()
		cs.shape.radius = 0.23
		r.add_child(cs)
		var lane = 5 + 2 * (i / 2)
		r.position = Vector2(lane if i % 2 == 0 else -lane, 6 + (i % 7) * 1.7)
		r.linear_velocity = Vector2(0, -6)
		world.add_child(r)
		rocks.append(r)
	for i in range(4):
		var l = Label.new()
		root.add_child(l)
		labels.append(l)

func _iteration(delta):
	# Every physics step: the walls move down, the lowest goes above the highest; rocks below
	# the screen go back to the top, as the pool hands them out again.
	for seg in walls:
		seg.position.y -= 0.1
	for seg in walls:
		if seg.position.y < -15:
			var top = -1e9
			for other in walls:
				top = max(top, other.position.y)
			seg.position.y = top + 10
	for r in rocks:
		if r.position.y < -6.5:
			r.position.y = 8
			r.linear_velocity = Vector2(0, -6)
	hero.rotation = sin(frames * 0.05) * 0.05
	return false

func _idle(delta):
	frames += 1
	for i in range(labels.size()):
		labels[i].text = str(frames * (i + 1))
	if frames >= limit:
		quit()
	return false
