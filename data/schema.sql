-- The two tables every database file of the system holds. The programs never
-- create them: a new bank is a copy of base, results go into list.
CREATE TABLE base (
  标识 INTEGER,
  题目 TEXT,
  标准答案 TEXT,
  A TEXT,
  B TEXT,
  C TEXT,
  D TEXT,
  章节 TEXT,
  题型 TEXT,
  题目分析 TEXT,
  图片 TEXT
);
CREATE TABLE list (
  姓名 TEXT,
  题库 TEXT,
  完成数量 INTEGER,
  成绩 TEXT,
  对题 INTEGER,
  错题 INTEGER,
  完成时间 TEXT
);
