-- Named values of the parameters that Tovo200/base.sql adds or redescribes; written by
-- tools/gen_choices.py from the descriptions. Columns: MenuID, ParamID, Value, ENName, CNName.

INSERT INTO ChoiceTable VALUES
    (0, 0, 0, 'V/f control', 'V/F控制'),
    (0, 0, 1, 'sensorless vector control', '无速度传感器矢量控制'),
    (0, 0, 2, 'closed-loop vector control with encoder', '有速度传感器矢量控制');
INSERT INTO ChoiceTable VALUES
    (0, 1, 0, 'keypad', '操作面板'),
    (0, 1, 1, 'terminals', '端子'),
    (0, 1, 2, 'communication', '通讯');
INSERT INTO ChoiceTable VALUES
    (0, 2, 0, 'digital setting, not kept at power-off', '数字设定（掉电不记忆）'),
    (0, 2, 1, 'digital setting, kept at power-off', '数字设定（掉电记忆）'),
    (0, 2, 2, 'AI1', 'AI1'),
    (0, 2, 3, 'AI2', 'AI2'),
    (0, 2, 4, 'pulse input', '脉冲输入'),
    (0, 2, 5, 'multi-speed', '多段速'),
    (0, 2, 6, 'simple PLC', '简易PLC'),
    (0, 2, 7, 'PID', 'PID'),
    (0, 2, 8, 'communication', '通讯给定');
INSERT INTO ChoiceTable VALUES
    (0, 7, 0, 'as commanded', '方向一致'),
    (0, 7, 1, 'reversed', '方向相反');
INSERT INTO ChoiceTable VALUES
    (0, 8, 0, 'reverse running allowed', '允许反转'),
    (0, 8, 1, 'reverse running prohibited', '禁止反转');
INSERT INTO ChoiceTable VALUES
    (0, 12, 0, 'no', '否'),
    (0, 12, 1, 'yes, the carrier frequency is lowered when the heat sink is hot', '是，散热器温度过高时自动降低载波频率');
INSERT INTO ChoiceTable VALUES
    (0, 13, 0, 'maximum frequency', '最大频率'),
    (0, 13, 1, 'set frequency', '设定频率'),
    (0, 13, 2, '100 Hz', '100Hz');
INSERT INTO ChoiceTable VALUES
    (0, 15, 0, 'no operation', '无操作'),
    (0, 15, 1, 'restore factory settings except motor parameters', '恢复出厂参数（不包括电机参数）'),
    (0, 15, 2, 'clear fault records', '清除故障记录');
INSERT INTO ChoiceTable VALUES
    (0, 16, 0, 'parameters may be changed', '参数可修改'),
    (0, 16, 1, 'parameters are locked except this one', '除本参数外，其余参数均不可修改');
INSERT INTO ChoiceTable VALUES
    (0, 20, 0, 'G type, heavy duty (constant torque)', 'G型机（恒转矩负载）'),
    (0, 20, 1, 'P type, light duty (fans and pumps)', 'P型机（风机、水泵类负载）');
INSERT INTO ChoiceTable VALUES
    (1, 0, 0, 'direct start', '直接启动'),
    (1, 0, 1, 'speed tracking restart', '转速跟踪再启动'),
    (1, 0, 2, 'start after pre-excitation', '预励磁启动');
INSERT INTO ChoiceTable VALUES
    (1, 5, 0, 'from the frequency at stop', '从停机频率开始'),
    (1, 5, 1, 'from zero speed', '从零速开始'),
    (1, 5, 2, 'from the maximum frequency', '从最大频率开始');
INSERT INTO ChoiceTable VALUES
    (1, 7, 0, 'ramp to stop', '减速停车'),
    (1, 7, 1, 'coast to stop', '自由停车');
INSERT INTO ChoiceTable VALUES
    (1, 13, 0, 'linear', '直线加减速'),
    (1, 13, 1, 'S-curve A', 'S曲线加减速A'),
    (1, 13, 2, 'S-curve B', 'S曲线加减速B');
INSERT INTO ChoiceTable VALUES
    (1, 16, 0, 'a run command present at power-on starts the drive', '上电时端子运行命令有效即启动'),
    (1, 16, 1, 'it is ignored until it is given again', '上电时端子运行命令无效，需重新给出');
INSERT INTO ChoiceTable VALUES
    (1, 17, 0, 'disabled', '无效'),
    (1, 17, 1, 'the drive restarts by itself when power returns', '来电后自动再启动');
INSERT INTO ChoiceTable VALUES
    (1, 19, 0, 'run at the lower limit frequency', '以下限频率运行'),
    (1, 19, 1, 'stop', '停机'),
    (1, 19, 2, 'run at zero speed', '零速运行');
INSERT INTO ChoiceTable VALUES
    (2, 15, 0, 'invalid', '无效'),
    (2, 15, 1, 'a jog terminal overrides a running command', '运行中端子点动命令优先');
INSERT INTO ChoiceTable VALUES
    (2, 21, 0, 'the fan runs while the drive runs', '运行时风扇运转'),
    (2, 21, 1, 'the fan always runs', '风扇一直运转');
INSERT INTO ChoiceTable VALUES
    (2, 27, 0, 'frequencies in 0.01 Hz (two decimal places)', '频率单位0.01Hz（两位小数）'),
    (2, 27, 1, 'frequencies in 0.1 Hz (one decimal place)', '频率单位0.1Hz（一位小数）');
INSERT INTO ChoiceTable VALUES
    (2, 28, 0, 'acc/dec times in 0.1 s (one decimal place)', '加减速时间单位0.1秒（一位小数）'),
    (2, 28, 1, 'acc/dec times in 0.01 s (two decimal places)', '加减速时间单位0.01秒（两位小数）');
INSERT INTO ChoiceTable VALUES
    (2, 31, 0, 'off', '无效'),
    (2, 31, 1, 'the drive stops after the timed run time (F2.32)', '运行达到定时运行时间（F2.32）后停机');
INSERT INTO ChoiceTable VALUES
    (2, 33, 0, 'disabled', '不使能'),
    (2, 33, 1, 'enabled, cuts current peaks pulse by pulse to avoid overcurrent trips', '使能，逐个脉冲限制电流峰值，减少过流故障');
INSERT INTO ChoiceTable VALUES
    (2, 34, 0, 'fixed carrier', 'PWM载波固定');
INSERT INTO ChoiceTable VALUES
    (3, 0, 0, 'standard asynchronous motor', '普通异步电机'),
    (3, 0, 1, 'inverter-duty asynchronous motor', '变频异步电机'),
    (3, 0, 2, 'permanent magnet synchronous motor', '永磁同步电机');
INSERT INTO ChoiceTable VALUES
    (3, 12, 0, 'none', '无操作'),
    (3, 12, 1, 'static auto-tuning', '静止自学习'),
    (3, 12, 2, 'rotating auto-tuning', '旋转自学习');
INSERT INTO ChoiceTable VALUES
    (3, 13, 0, 'disabled', '禁止'),
    (3, 13, 1, 'enabled', '允许');
INSERT INTO ChoiceTable VALUES
    (3, 17, 0, 'incremental ABZ encoder', 'ABZ增量编码器'),
    (3, 17, 1, 'resolver', '旋转变压器');
INSERT INTO ChoiceTable VALUES
    (3, 18, 0, 'forward', '正向'),
    (3, 18, 1, 'reverse', '反向');
INSERT INTO ChoiceTable VALUES
    (3, 23, 0, 'none', '无'),
    (3, 23, 1, 'PT100', 'PT100'),
    (3, 23, 2, 'PT1000', 'PT1000'),
    (3, 23, 3, 'KTY84', 'KTY84');
INSERT INTO ChoiceTable VALUES
    (4, 9, 0, 'digital setting (F4.10)', '数字设定（F4.10）'),
    (4, 9, 1, 'AI1', 'AI1'),
    (4, 9, 2, 'AI2', 'AI2'),
    (4, 9, 3, 'communication', '通讯给定');
INSERT INTO ChoiceTable VALUES
    (4, 16, 0, 'none', '不弱磁'),
    (4, 16, 1, 'direct calculation', '直接计算'),
    (4, 16, 2, 'automatic adjustment', '自动调整');
INSERT INTO ChoiceTable VALUES
    (5, 0, 0, 'linear', '直线V/F'),
    (5, 0, 1, 'multi-point (F5.03 to F5.08)', '多点V/F（F5.03～F5.08）'),
    (5, 0, 2, 'square', '平方V/F'),
    (5, 0, 3, '1.2 power', '1.2次方V/F'),
    (5, 0, 4, '1.4 power', '1.4次方V/F');
INSERT INTO ChoiceTable VALUES
    (5, 12, 0, 'digital setting (F5.13)', '数字设定（F5.13）'),
    (5, 12, 1, 'AI1', 'AI1'),
    (5, 12, 2, 'AI2', 'AI2'),
    (5, 12, 3, 'communication', '通讯给定');
INSERT INTO ChoiceTable VALUES
    (5, 15, 0, 'off', '关闭'),
    (5, 15, 1, 'lowers the voltage at light load', '轻载时自动降低输出电压');
INSERT INTO ChoiceTable VALUES
    (5, 16, 0, 'off', '无效'),
    (5, 16, 1, 'on', '有效'),
    (5, 16, 2, 'off during deceleration only', '仅减速时无效');
INSERT INTO ChoiceTable VALUES
    (6, 0, 0, 'none', '无功能'),
    (6, 0, 1, 'forward run', '正转运行'),
    (6, 0, 2, 'reverse run', '反转运行'),
    (6, 0, 3, 'three-wire control', '三线式运行控制'),
    (6, 0, 4, 'forward jog', '正转点动'),
    (6, 0, 5, 'reverse jog', '反转点动'),
    (6, 0, 6, 'coast to stop', '自由停车'),
    (6, 0, 7, 'fault reset', '故障复位'),
    (6, 0, 8, 'run pause', '运行暂停'),
    (6, 0, 9, 'external fault', '外部故障输入'),
    (6, 0, 16, 'UP', '端子UP'),
    (6, 0, 17, 'DOWN', '端子DOWN'),
    (6, 0, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 0, 19, 'PID pause', 'PID暂停'),
    (6, 0, 20, 'PLC reset', 'PLC状态复位'),
    (6, 0, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 1, 0, 'none', '无功能'),
    (6, 1, 1, 'forward run', '正转运行'),
    (6, 1, 2, 'reverse run', '反转运行'),
    (6, 1, 3, 'three-wire control', '三线式运行控制'),
    (6, 1, 4, 'forward jog', '正转点动'),
    (6, 1, 5, 'reverse jog', '反转点动'),
    (6, 1, 6, 'coast to stop', '自由停车'),
    (6, 1, 7, 'fault reset', '故障复位'),
    (6, 1, 8, 'run pause', '运行暂停'),
    (6, 1, 9, 'external fault', '外部故障输入'),
    (6, 1, 16, 'UP', '端子UP'),
    (6, 1, 17, 'DOWN', '端子DOWN'),
    (6, 1, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 1, 19, 'PID pause', 'PID暂停'),
    (6, 1, 20, 'PLC reset', 'PLC状态复位'),
    (6, 1, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 2, 0, 'none', '无功能'),
    (6, 2, 1, 'forward run', '正转运行'),
    (6, 2, 2, 'reverse run', '反转运行'),
    (6, 2, 3, 'three-wire control', '三线式运行控制'),
    (6, 2, 4, 'forward jog', '正转点动'),
    (6, 2, 5, 'reverse jog', '反转点动'),
    (6, 2, 6, 'coast to stop', '自由停车'),
    (6, 2, 7, 'fault reset', '故障复位'),
    (6, 2, 8, 'run pause', '运行暂停'),
    (6, 2, 9, 'external fault', '外部故障输入'),
    (6, 2, 16, 'UP', '端子UP'),
    (6, 2, 17, 'DOWN', '端子DOWN'),
    (6, 2, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 2, 19, 'PID pause', 'PID暂停'),
    (6, 2, 20, 'PLC reset', 'PLC状态复位'),
    (6, 2, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 3, 0, 'none', '无功能'),
    (6, 3, 1, 'forward run', '正转运行'),
    (6, 3, 2, 'reverse run', '反转运行'),
    (6, 3, 3, 'three-wire control', '三线式运行控制'),
    (6, 3, 4, 'forward jog', '正转点动'),
    (6, 3, 5, 'reverse jog', '反转点动'),
    (6, 3, 6, 'coast to stop', '自由停车'),
    (6, 3, 7, 'fault reset', '故障复位'),
    (6, 3, 8, 'run pause', '运行暂停'),
    (6, 3, 9, 'external fault', '外部故障输入'),
    (6, 3, 16, 'UP', '端子UP'),
    (6, 3, 17, 'DOWN', '端子DOWN'),
    (6, 3, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 3, 19, 'PID pause', 'PID暂停'),
    (6, 3, 20, 'PLC reset', 'PLC状态复位'),
    (6, 3, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 4, 0, 'none', '无功能'),
    (6, 4, 1, 'forward run', '正转运行'),
    (6, 4, 2, 'reverse run', '反转运行'),
    (6, 4, 3, 'three-wire control', '三线式运行控制'),
    (6, 4, 4, 'forward jog', '正转点动'),
    (6, 4, 5, 'reverse jog', '反转点动'),
    (6, 4, 6, 'coast to stop', '自由停车'),
    (6, 4, 7, 'fault reset', '故障复位'),
    (6, 4, 8, 'run pause', '运行暂停'),
    (6, 4, 9, 'external fault', '外部故障输入'),
    (6, 4, 16, 'UP', '端子UP'),
    (6, 4, 17, 'DOWN', '端子DOWN'),
    (6, 4, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 4, 19, 'PID pause', 'PID暂停'),
    (6, 4, 20, 'PLC reset', 'PLC状态复位'),
    (6, 4, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 5, 0, 'none', '无功能'),
    (6, 5, 1, 'forward run', '正转运行'),
    (6, 5, 2, 'reverse run', '反转运行'),
    (6, 5, 3, 'three-wire control', '三线式运行控制'),
    (6, 5, 4, 'forward jog', '正转点动'),
    (6, 5, 5, 'reverse jog', '反转点动'),
    (6, 5, 6, 'coast to stop', '自由停车'),
    (6, 5, 7, 'fault reset', '故障复位'),
    (6, 5, 8, 'run pause', '运行暂停'),
    (6, 5, 9, 'external fault', '外部故障输入'),
    (6, 5, 16, 'UP', '端子UP'),
    (6, 5, 17, 'DOWN', '端子DOWN'),
    (6, 5, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 5, 19, 'PID pause', 'PID暂停'),
    (6, 5, 20, 'PLC reset', 'PLC状态复位'),
    (6, 5, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 6, 0, 'none', '无功能'),
    (6, 6, 1, 'forward run', '正转运行'),
    (6, 6, 2, 'reverse run', '反转运行'),
    (6, 6, 3, 'three-wire control', '三线式运行控制'),
    (6, 6, 4, 'forward jog', '正转点动'),
    (6, 6, 5, 'reverse jog', '反转点动'),
    (6, 6, 6, 'coast to stop', '自由停车'),
    (6, 6, 7, 'fault reset', '故障复位'),
    (6, 6, 8, 'run pause', '运行暂停'),
    (6, 6, 9, 'external fault', '外部故障输入'),
    (6, 6, 16, 'UP', '端子UP'),
    (6, 6, 17, 'DOWN', '端子DOWN'),
    (6, 6, 18, 'clear UP/DOWN', 'UP/DOWN设定清零'),
    (6, 6, 19, 'PID pause', 'PID暂停'),
    (6, 6, 20, 'PLC reset', 'PLC状态复位'),
    (6, 6, 21, 'emergency stop', '紧急停车');
INSERT INTO ChoiceTable VALUES
    (6, 8, 0, 'two-wire mode 1', '两线式1'),
    (6, 8, 1, 'two-wire mode 2', '两线式2'),
    (6, 8, 2, 'three-wire mode 1', '三线式1'),
    (6, 8, 3, 'three-wire mode 2', '三线式2');
INSERT INTO ChoiceTable VALUES
    (7, 0, 0, 'none', '无输出'),
    (7, 0, 1, 'running', '运行中'),
    (7, 0, 2, 'fault', '故障输出'),
    (7, 0, 3, 'FDT1 reached', '频率水平检测FDT1输出'),
    (7, 0, 4, 'frequency reached', '频率到达'),
    (7, 0, 5, 'running at zero speed', '零速运行中'),
    (7, 0, 6, 'motor overload warning', '电机过载预报警'),
    (7, 0, 7, 'drive overload warning', '变频器过载预报警'),
    (7, 0, 8, 'upper limit reached', '频率上限到达'),
    (7, 0, 9, 'lower limit reached', '频率下限到达'),
    (7, 0, 10, 'ready', '运行准备就绪'),
    (7, 0, 11, 'communication control', '通讯控制'),
    (7, 0, 12, 'running time reached', '运行时间到达'),
    (7, 0, 13, 'warning', '警告输出');
INSERT INTO ChoiceTable VALUES
    (7, 1, 0, 'none', '无输出'),
    (7, 1, 1, 'running', '运行中'),
    (7, 1, 2, 'fault', '故障输出'),
    (7, 1, 3, 'FDT1 reached', '频率水平检测FDT1输出'),
    (7, 1, 4, 'frequency reached', '频率到达'),
    (7, 1, 5, 'running at zero speed', '零速运行中'),
    (7, 1, 6, 'motor overload warning', '电机过载预报警'),
    (7, 1, 7, 'drive overload warning', '变频器过载预报警'),
    (7, 1, 8, 'upper limit reached', '频率上限到达'),
    (7, 1, 9, 'lower limit reached', '频率下限到达'),
    (7, 1, 10, 'ready', '运行准备就绪'),
    (7, 1, 11, 'communication control', '通讯控制'),
    (7, 1, 12, 'running time reached', '运行时间到达'),
    (7, 1, 13, 'warning', '警告输出');
INSERT INTO ChoiceTable VALUES
    (7, 2, 0, 'none', '无输出'),
    (7, 2, 1, 'running', '运行中'),
    (7, 2, 2, 'fault', '故障输出'),
    (7, 2, 3, 'FDT1 reached', '频率水平检测FDT1输出'),
    (7, 2, 4, 'frequency reached', '频率到达'),
    (7, 2, 5, 'running at zero speed', '零速运行中'),
    (7, 2, 6, 'motor overload warning', '电机过载预报警'),
    (7, 2, 7, 'drive overload warning', '变频器过载预报警'),
    (7, 2, 8, 'upper limit reached', '频率上限到达'),
    (7, 2, 9, 'lower limit reached', '频率下限到达'),
    (7, 2, 10, 'ready', '运行准备就绪'),
    (7, 2, 11, 'communication control', '通讯控制'),
    (7, 2, 12, 'running time reached', '运行时间到达'),
    (7, 2, 13, 'warning', '警告输出');
INSERT INTO ChoiceTable VALUES
    (7, 3, 0, 'none', '无输出'),
    (7, 3, 1, 'running', '运行中'),
    (7, 3, 2, 'fault', '故障输出'),
    (7, 3, 3, 'FDT1 reached', '频率水平检测FDT1输出'),
    (7, 3, 4, 'frequency reached', '频率到达'),
    (7, 3, 5, 'running at zero speed', '零速运行中'),
    (7, 3, 6, 'motor overload warning', '电机过载预报警'),
    (7, 3, 7, 'drive overload warning', '变频器过载预报警'),
    (7, 3, 8, 'upper limit reached', '频率上限到达'),
    (7, 3, 9, 'lower limit reached', '频率下限到达'),
    (7, 3, 10, 'ready', '运行准备就绪'),
    (7, 3, 11, 'communication control', '通讯控制'),
    (7, 3, 12, 'running time reached', '运行时间到达'),
    (7, 3, 13, 'warning', '警告输出');
INSERT INTO ChoiceTable VALUES
    (7, 15, 0, 'running frequency', '运行频率'),
    (7, 15, 1, 'set frequency', '设定频率'),
    (7, 15, 2, 'output current', '输出电流'),
    (7, 15, 3, 'output torque', '输出转矩'),
    (7, 15, 4, 'output power', '输出功率'),
    (7, 15, 5, 'output voltage', '输出电压'),
    (7, 15, 6, 'motor speed', '电机转速');
INSERT INTO ChoiceTable VALUES
    (8, 10, 0, 'voltage 0 to 10 V', '电压输入0～10V'),
    (8, 10, 1, 'current 0 to 20 mA', '电流输入0～20mA');
INSERT INTO ChoiceTable VALUES
    (8, 12, 0, 'running frequency', '运行频率'),
    (8, 12, 1, 'set frequency', '设定频率'),
    (8, 12, 2, 'output current', '输出电流'),
    (8, 12, 3, 'output torque', '输出转矩'),
    (8, 12, 4, 'output power', '输出功率'),
    (8, 12, 5, 'output voltage', '输出电压'),
    (8, 12, 6, 'AI1', 'AI1'),
    (8, 12, 7, 'AI2', 'AI2'),
    (8, 12, 8, 'communication', '通讯设定'),
    (8, 12, 9, 'motor speed', '电机转速'),
    (8, 12, 10, 'DC bus voltage', '母线电压');
INSERT INTO ChoiceTable VALUES
    (8, 13, 0, 'running frequency', '运行频率'),
    (8, 13, 1, 'set frequency', '设定频率'),
    (8, 13, 2, 'output current', '输出电流'),
    (8, 13, 3, 'output torque', '输出转矩'),
    (8, 13, 4, 'output power', '输出功率'),
    (8, 13, 5, 'output voltage', '输出电压'),
    (8, 13, 6, 'AI1', 'AI1'),
    (8, 13, 7, 'AI2', 'AI2'),
    (8, 13, 8, 'communication', '通讯设定'),
    (8, 13, 9, 'motor speed', '电机转速'),
    (8, 13, 10, 'DC bus voltage', '母线电压');
INSERT INTO ChoiceTable VALUES
    (9, 16, 0, 'stop after one cycle', '单次运行结束停机'),
    (9, 16, 1, 'hold the last segment after one cycle', '单次运行结束保持终值'),
    (9, 16, 2, 'repeat', '一直循环');
INSERT INTO ChoiceTable VALUES
    (9, 18, 0, 'seconds', '秒'),
    (9, 18, 1, 'hours', '小时');
INSERT INTO ChoiceTable VALUES
    (9, 19, 0, 'F9.00', 'F9.00给定'),
    (9, 19, 1, 'AI1', 'AI1'),
    (9, 19, 2, 'AI2', 'AI2'),
    (9, 19, 3, 'pulse input', '脉冲输入'),
    (9, 19, 4, 'PID', 'PID'),
    (9, 19, 5, 'digital frequency setting (F0.03)', '数字设定频率（F0.03）');
INSERT INTO ChoiceTable VALUES
    (9, 36, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 36, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 36, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 36, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 37, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 37, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 37, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 37, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 38, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 38, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 38, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 38, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 39, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 39, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 39, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 39, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 40, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 40, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 40, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 40, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 41, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 41, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 41, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 41, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 42, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 42, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 42, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 42, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 43, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 43, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 43, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 43, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 44, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 44, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 44, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 44, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 45, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 45, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 45, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 45, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 46, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 46, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 46, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 46, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 47, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 47, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 47, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 47, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 48, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 48, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 48, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 48, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 49, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 49, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 49, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 49, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 50, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 50, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 50, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 50, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (9, 51, 0, 'acc/dec time 1', '加减速时间1'),
    (9, 51, 1, 'acc/dec time 2', '加减速时间2'),
    (9, 51, 2, 'acc/dec time 3', '加减速时间3'),
    (9, 51, 3, 'acc/dec time 4', '加减速时间4');
INSERT INTO ChoiceTable VALUES
    (10, 0, 0, 'digital setting (FA.01)', '数字给定（FA.01）'),
    (10, 0, 1, 'AI1', 'AI1'),
    (10, 0, 2, 'AI2', 'AI2'),
    (10, 0, 3, 'pulse input', '脉冲输入'),
    (10, 0, 4, 'communication', '通讯给定'),
    (10, 0, 5, 'multi-speed', '多段指令');
INSERT INTO ChoiceTable VALUES
    (10, 2, 0, 'AI1', 'AI1'),
    (10, 2, 1, 'AI2', 'AI2'),
    (10, 2, 2, 'AI1 - AI2', 'AI1-AI2'),
    (10, 2, 3, 'pulse input', '脉冲输入'),
    (10, 2, 4, 'communication', '通讯给定'),
    (10, 2, 5, 'AI1 + AI2', 'AI1+AI2'),
    (10, 2, 6, 'larger of AI1 and AI2', 'MAX(AI1,AI2)'),
    (10, 2, 7, 'smaller of AI1 and AI2', 'MIN(AI1,AI2)');
INSERT INTO ChoiceTable VALUES
    (10, 3, 0, 'direct, output rises when feedback is below setpoint', '正作用，反馈小于给定时输出增大'),
    (10, 3, 1, 'reverse', '反作用');
INSERT INTO ChoiceTable VALUES
    (10, 17, 0, 'no switching', '不切换'),
    (10, 17, 1, 'by DI terminal', '通过DI端子切换'),
    (10, 17, 2, 'by deviation (FA.18, FA.19)', '根据偏差自动切换（FA.18、FA.19）');
INSERT INTO ChoiceTable VALUES
    (10, 24, 0, 'the PID stops calculating at stop', '停机时不运算'),
    (10, 24, 1, 'it keeps calculating', '停机时继续运算');
INSERT INTO ChoiceTable VALUES
    (11, 1, 0, 'no parity, 8-N-2', '无校验，8-N-2'),
    (11, 1, 1, 'even parity, 8-E-1', '偶校验，8-E-1'),
    (11, 1, 2, 'odd parity, 8-O-1', '奇校验，8-O-1'),
    (11, 1, 3, 'no parity, 8-N-1', '无校验，8-N-1');
INSERT INTO ChoiceTable VALUES
    (11, 6, 0, '0.01 A', '0.01A'),
    (11, 6, 1, '0.1 A', '0.1A');
INSERT INTO ChoiceTable VALUES
    (11, 7, 0, 'trip and coast to stop', '报故障并自由停车'),
    (11, 7, 1, 'warn and keep running', '报警告并继续运行'),
    (11, 7, 2, 'warn and stop by the stop mode', '报警告并按停机方式停机');
INSERT INTO ChoiceTable VALUES
    (12, 4, 0, 'off', '无效'),
    (12, 4, 1, 'on', '有效');
INSERT INTO ChoiceTable VALUES
    (12, 6, 0, 'off', '无效'),
    (12, 6, 1, 'on', '有效');
INSERT INTO ChoiceTable VALUES
    (12, 8, 0, 'the fault output stays off', '不动作'),
    (12, 8, 1, 'it turns on', '动作');
INSERT INTO ChoiceTable VALUES
    (12, 14, 0, 'the present frequency', '以当前运行频率运行'),
    (12, 14, 1, 'the set frequency', '以设定频率运行'),
    (12, 14, 2, 'the upper limit', '以上限频率运行'),
    (12, 14, 3, 'the lower limit', '以下限频率运行'),
    (12, 14, 4, 'the backup frequency (FC.15)', '以异常备用频率运行（FC.15）');
INSERT INTO ChoiceTable VALUES
    (12, 16, 0, 'off', '无效'),
    (12, 16, 1, 'decelerate to hold the DC bus', '减速以维持母线电压'),
    (12, 16, 2, 'decelerate to stop', '减速停机');
INSERT INTO ChoiceTable VALUES
    (12, 19, 0, 'off', '无效'),
    (12, 19, 1, 'on', '有效');
INSERT INTO ChoiceTable VALUES
    (13, 0, 0, 'stops only under keypad control', '仅在操作面板控制时有效'),
    (13, 0, 1, 'stops under every command source', '在任何命令通道下均有效');
INSERT INTO ChoiceTable VALUES
    (13, 1, 0, 'none', '无效'),
    (13, 1, 1, 'switch between keypad and remote control', '操作面板与远程命令通道切换'),
    (13, 1, 2, 'forward/reverse', '正反转切换'),
    (13, 1, 3, 'forward jog', '正转点动'),
    (13, 1, 4, 'reverse jog', '反转点动');
INSERT INTO ChoiceTable VALUES
    (13, 12, 0, 'parameters may be changed', '可修改'),
    (13, 12, 1, 'parameters may not be changed', '不可修改');
INSERT INTO ChoiceTable VALUES
    (14, 0, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (14, 1, 0, 'no fault', '无故障');
INSERT INTO ChoiceTable VALUES
    (14, 2, 0, 'no fault', '无故障');
