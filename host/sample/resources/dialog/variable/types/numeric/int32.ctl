type=i32
label=Int32
